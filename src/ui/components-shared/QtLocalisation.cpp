/*
 * Switches Qt's own translations at run time. Each apply sets the default locale, then swaps two
 * translators, one per Qt catalogue, which this object owns while the application only refers to
 * them. They are therefore taken out of the application before they are freed.
 */
#include "ui/components-shared/QtLocalisation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QtLocalisation::QtLocalisation() = default;

QtLocalisation::~QtLocalisation()
{
    // The application object may already be gone when this runs, and then there is nothing to
    // remove them from.
    if (QCoreApplication::instance()) {
        for (const auto &t : { m_base.get(), m_declarative.get() })
            if (t)
                QCoreApplication::removeTranslator(t);
    }
}

QString QtLocalisation::translationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtLocalisation::apply(const QLocale &locale)
{
    // Takes effect even when no translation is found below.
    QLocale::setDefault(locale);
    bool found = false;
    auto load = [&](std::unique_ptr<QTranslator> &slot, const QString &name) {
        if (slot)
            QCoreApplication::removeTranslator(slot.get());
        auto next = std::make_unique<QTranslator>();
        // Qt ships traditional Chinese under Taiwan's name only.
        const bool traditional = locale.language() == QLocale::Chinese
            && (locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::HongKong
                || locale.territory() == QLocale::Macao);
        // A Hong Kong locale, for example, is tried under its own name first and then as Taiwan's.
        if (next->load(locale, name, QStringLiteral("_"), translationsFolder())
            || (traditional
                && next->load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), name,
                    QStringLiteral("_"), translationsFolder()))) {
            QCoreApplication::installTranslator(next.get());
            slot = std::move(next);
            found = true;
        } else {
            // With no match the old translator is dropped too, so the previous language does not
            // linger.
            slot.reset();
        }
    };
    load(m_base, QStringLiteral("qtbase"));
    load(m_declarative, QStringLiteral("qtdeclarative"));
    return found;
}
