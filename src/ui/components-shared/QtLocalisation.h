#pragma once

#include <QLocale>
#include <QString>

#include <memory>

class QTranslator;

// Qt's own texts of its standard controls and dialogs ("qtbase", "qtdeclarative") in the
// app's locale, and the default QLocale (number and date forms, text direction) set to it.
class QtLocalisation
{
public:
    QtLocalisation();
    ~QtLocalisation();
    QtLocalisation(const QtLocalisation &) = delete;
    QtLocalisation &operator=(const QtLocalisation &) = delete;

    // Sets the default locale and replaces the installed Qt translations by those of `locale`;
    // returns whether a Qt translation was found for it (English needs none).
    bool apply(const QLocale &locale);

    // Where Qt's translation files are looked up.
    static QString translationsFolder();

private:
    std::unique_ptr<QTranslator> m_base;
    std::unique_ptr<QTranslator> m_declarative;
};
