#pragma once

#include "business/cachebook/CacheBookService.h"
#include "models/Book.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Book export as the user meets it: the checks and prompts, the progress overlay, the text,
// archive or book-list file handed to the save-as dialog, and the toasts.
namespace BookOnRead {

// Exports one book as text: a book without chapters only toasts; with uncached chapters the
// user chooses to cancel, to cache them instead, or to go on.
QCoro::Task<void> exportBook(std::shared_ptr<Book> book);
// Writes the book's text file in the temporary folder and hands it to the save-as dialog.
QCoro::Task<void> _export(std::shared_ptr<Book> book);
// After a warning, packs the books' texts into one ZIP for the save-as dialog; the exported
// names, empty when cancelled or failed.
QCoro::Task<QStringList> exports(QList<std::shared_ptr<Book>> books);
// Writes the book list of the books and hands it to the save-as dialog.
QCoro::Task<void> shareList(QList<std::shared_ptr<Book>> books);

} // namespace BookOnRead

namespace ExportOps {

// Offers a copy of a downloaded file to the save-as dialog, with the export toasts; the file
// itself stays. True when the copy was saved.
QCoro::Task<bool> exportDownloaded(QString path);

// The export of a cached-books row: reads its book and, when found, exports it as text.
QCoro::Task<void> exportCached(CacheBookPtr record);

} // namespace ExportOps
