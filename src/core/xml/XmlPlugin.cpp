/*
 * Makes the table of linked libxml2 functions available through a Qt plugin interface.
 */
#include "core/xml/XmlCalls.h"

#include <QObject>

namespace {

class XmlPlugin : public QObject, public XmlLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderXmlLib_iid)
    Q_INTERFACES(XmlLib)
public:
    const XmlApi &api() const override { return linkedXmlCalls(); }
};

} // namespace

#include "XmlPlugin.moc"
