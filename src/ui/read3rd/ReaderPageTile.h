#pragma once

#include "ui/read3rd/engine/ReaderModels.h"

#include <QObject>

#include <utility>

// A page view in one slot of the page turner: one page of the reader. The reader screen draws
// it; the controller only compares and replaces tiles.
class ReaderPageTile : public QObject
{
    Q_OBJECT
public:
    ReaderPageTile(ReaderPageData page, QObject *parent)
        : QObject(parent)
        , m_page(std::move(page))
    {
    }
    const ReaderPageData &page() const { return m_page; }

private:
    ReaderPageData m_page;
};
