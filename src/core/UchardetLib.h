#pragma once

#include <QtPlugin>

#include <uchardet.h>

// The uchardet calls of the charset script's detection.
struct UchardetApi {
    decltype(&::uchardet_new) create;
    decltype(&::uchardet_delete) destroy;
    decltype(&::uchardet_handle_data) handleData;
    decltype(&::uchardet_data_end) dataEnd;
    decltype(&::uchardet_get_charset) charset;
};

// uchardet lives in a plugin, loaded when a charset is first detected, so that a start neither
// maps the library nor binds its symbols.
class UchardetLib
{
public:
    virtual ~UchardetLib() = default;
    virtual const UchardetApi &api() const = 0;

    // The calls, the plugin loaded on first use (from any thread); throws AppPluginError when it
    // cannot load.
    static const UchardetApi &get();
};

#define ReaderUchardetLib_iid "com.brevan.reader.UchardetLib/1"
Q_DECLARE_INTERFACE(UchardetLib, ReaderUchardetLib_iid)
