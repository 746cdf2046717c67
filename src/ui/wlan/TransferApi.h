#pragma once

#include "ui/wlan/TransferServer.h"

// The JSON API of the transfer server: books, reading history, groups, favourite sites, book
// sources, uploads into the file import and book-source test runs.
namespace TransferApi {

// Points the server's API at these routes.
void install(TransferServer &server);

QCoro::Task<TransferResponse> handle(TransferRequest request);

// The files of a "multipart/form-data" body: (file name as sent, bytes). Parts without a quoted
// file name are left out. None when the body is not such a form.
struct Part {
    QString fileName;
    QByteArray data;
};
std::optional<QList<Part>> multipartFiles(const QByteArray &contentType, const QByteArray &body);

} // namespace TransferApi
