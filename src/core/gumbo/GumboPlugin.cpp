/*
 * Wraps the linked gumbo's calls in a Qt plugin object; the table is one shared static.
 */
#include "core/gumbo/GumboCalls.h"

#include <QObject>

namespace {

class GumboPlugin : public QObject, public GumboLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderGumboLib_iid)
    Q_INTERFACES(GumboLib)
public:
    const GumboApi &api() const override { return linkedGumboCalls(); }
};

} // namespace

#include "GumboPlugin.moc"
