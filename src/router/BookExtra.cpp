/*
 * Converts a book to Qt's map type by writing its JSON out as text and parsing that again, then
 * passes it to gotoRead unless an action is given.
 */
#include "router/BookExtra.h"

#include "router/NavigationExt.h"

#include <QJsonDocument>

QVariantMap BookExtra::routeArgument(const Book &book)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(book.toJson().dump())).toVariant().toMap();
}

QCoro::Task<void> BookExtra::toReadOrAction(Book book, std::function<void(const Book &)> action)
{
    if (action) {
        action(book);
        co_return;
    }
    QVariant argument = routeArgument(book);
    co_await NavigationExt::gotoRead(std::move(argument));
}
