/*
 * Opens books in the reader. gotoRead turns index and progress into text parameters and builds a
 * callback for a reader that is already open. gotoNamed then either pushes the reader route and
 * waits for its result, or pops back to the reader and runs the callback.
 */
#include "router/NavigationExt.h"

#include "router/AppRoutesObserver.h"
#include "router/ControllerRegistry.h"
#include "router/RouteTable.h"
#include "router/Router.h"

#include <QDebug>
#include <QLocale>

#include <cmath>

namespace NavigationExt {

bool isRoute(const QString &name)
{
    return R::baseName(Router::instance().currentRoute()) == name;
}

QVariant bookField(const QVariant &book, const char *name)
{
    // Only a real QVariantMap is read by key; a value merely convertible to one goes on to the
    // object case.
    if (book.canConvert<QVariantMap>() && book.typeId() == QMetaType::QVariantMap)
        return book.toMap().value(QString::fromLatin1(name));
    if (QObject *o = book.value<QObject *>())
        return o->property(name);
    return {};
}

QString realText(double value)
{
    // Whole numbers get ".0" added by hand: 1.0 gives "1", then "1.0", while 0.5 takes the last
    // line. The 1e15 bound keeps the cast to qint64 in range.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QCoro::Task<QVariant> gotoRead(QVariant book, std::optional<int> index, std::optional<double> progress)
{
    if (!book.isValid() || book.isNull())
        co_return QVariant();
    QVariantMap parameters;
    if (index)
        parameters.insert(QStringLiteral("index"), QString::number(*index));
    if (progress)
        parameters.insert(QStringLiteral("progress"), realText(*progress));
    auto reuse = [book, index, progress](ReaderReuse *reader) {
        const QString url = bookField(book, "bookUrl").toString();
        if (reader->currentBookUrl() == url) {
            // A missing or negative index falls back to the chapter stored in the book.
            const int chapter = index && *index >= 0 ? *index : bookField(book, "durChapterIndex").toInt();
            reader->toChapterAtProgress(chapter, progress.value_or(0.0));
        } else {
            reader->setBook(book);
        }
    };
    co_return co_await gotoNamed(book, reuse, parameters);
}

QCoro::Task<QVariant> gotoNamed(QVariant book, std::function<void(ReaderReuse *)> reuse, QVariantMap parameters)
{
    Router &router = Router::instance();
    if (!AppRoutesObserver::shared().hasRoute())
        co_return co_await router.push(AppRoutesObserver::kReader, book, parameters);
    // The prefix test also accepts a reader name that carries a query.
    router.popUntil([](const RouteRef &r) {
        return r.name.startsWith(AppRoutesObserver::kReader) || r.name == QLatin1String("/");
    });
    // An exception from the reader stops here, so the caller gets the same empty result whether
    // the reuse worked or not.
    try {
        auto *reader = ControllerRegistry::instance().find<ReaderReuse>();
        if (reader)
            reuse(reader);
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> reader reuse failed: " + QString::fromUtf8(e.what());
    } catch (...) {
    }
    co_return QVariant();
}

} // namespace NavigationExt
