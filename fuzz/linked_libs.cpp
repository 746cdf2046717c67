// The fuzzers link gumbo and libxml2 themselves: the code under test takes their calls directly
// instead of from the app's plugins.
#include "core/gumbo/GumboCalls.h"
#include "core/xml/XmlCalls.h"

const GumboApi &GumboLib::get()
{
    return linkedGumboCalls();
}

const XmlApi &XmlLib::get()
{
    return linkedXmlCalls();
}
