#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the open reader's controller offers to gotoRead; it registers under this type.
class ReaderReuse
{
public:
    virtual ~ReaderReuse() = default;
    virtual QString currentBookUrl() const = 0;
    virtual void toChapterAtProgress(int chapterIndex, double progress) = 0;
    virtual void setBook(const QVariant &book) = 0;
};

// Navigation helpers used across the app.
namespace NavigationExt {

// The current route, cut at its first "?", is `name`.
bool isRoute(const QString &name);

// Opens a book in the reader, reusing an open reader. The book is a map or an object with
// "bookUrl" and "durChapterIndex".
QCoro::Task<QVariant> gotoRead(
    QVariant book, std::optional<int> index = std::nullopt, std::optional<double> progress = std::nullopt);
QCoro::Task<QVariant> gotoNamed(QVariant book, std::function<void(ReaderReuse *)> reuse, QVariantMap parameters);

// A book's field from a map or an object property.
QVariant bookField(const QVariant &book, const char *name);
// The text form of a real number: "0.5", "1.0".
QString realText(double value);

} // namespace NavigationExt
