/*
 * Expands the preference table into member function definitions. The access word of a row is
 * pasted onto a macro name, which picks the macro that writes a getter, a getter and a setter, or
 * nothing. The bodies only pass the key to PrefForm::get or PrefForm::set, so defaults and bounds
 * come from the form named in the row.
 */
#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"

// The typed accessors of every row of the preference table.
#define READER_PREF_DEFINE(group, Class, name, key, access, ...)                                                       \
    READER_PREF_DEFINE_##access(Class, name, key, __VA_ARGS__)
#define READER_PREF_DEFINE_gen(Class, name, key, ...)                                                                  \
    READER_PREF_DEFINE_getter(Class, name, key, __VA_ARGS__) void Class::name(                                         \
        PrefForm::Param<PrefForm::ValueOf<__VA_ARGS__>> value)                                                         \
    {                                                                                                                  \
        PrefForm::set<__VA_ARGS__>(key, value);                                                                        \
    }
// The form travels as the variadic part because one such as Range<1, 0, 9> holds commas that would
// split it into several macro arguments.
#define READER_PREF_DEFINE_getter(Class, name, key, ...)                                                               \
    PrefForm::ValueOf<__VA_ARGS__> Class::name()                                                                       \
    {                                                                                                                  \
        return PrefForm::get<__VA_ARGS__>(key);                                                                        \
    }
// Emits nothing, so a row marked this way needs its accessors written by hand.
#define READER_PREF_DEFINE_manual(Class, name, key, ...)

READER_PREF_KEYS(READER_PREF_DEFINE)
