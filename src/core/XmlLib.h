#pragma once

#include <QtPlugin>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

// The libxml2 calls of the EPUB reader and the rule engine's XPath. `free` releases what the
// library allocated (its `xmlFree`, a variable of the library, called inside the plugin).
struct XmlApi {
    decltype(&::xmlInitParser) initParser;
    decltype(&::xmlReadMemory) readMemory;
    decltype(&::xmlNewParserCtxt) newParserCtxt;
    decltype(&::xmlCtxtReadMemory) ctxtReadMemory;
    decltype(&::xmlFreeParserCtxt) freeParserCtxt;
    decltype(&::xmlNewDoc) newDoc;
    decltype(&::xmlFreeDoc) freeDoc;
    decltype(&::xmlDocGetRootElement) docGetRootElement;
    decltype(&::xmlDocSetRootElement) docSetRootElement;
    decltype(&::xmlDocCopyNode) docCopyNode;
    decltype(&::xmlNewDocNode) newDocNode;
    decltype(&::xmlNewDocText) newDocText;
    decltype(&::xmlNewDocComment) newDocComment;
    decltype(&::xmlNewProp) newProp;
    decltype(&::xmlAddChild) addChild;
    decltype(&::xmlGetProp) getProp;
    decltype(&::xmlNodeGetContent) nodeGetContent;
    decltype(&::xmlNodeDump) nodeDump;
    decltype(&::xmlBufferCreate) bufferCreate;
    decltype(&::xmlBufferContent) bufferContent;
    decltype(&::xmlBufferFree) bufferFree;
    decltype(&::xmlStrcmp) strCmp;
    decltype(&::xmlStrEqual) strEqual;
    decltype(&::xmlXPathNewContext) xpathNewContext;
    decltype(&::xmlXPathEvalExpression) xpathEvalExpression;
    decltype(&::xmlXPathFreeObject) xpathFreeObject;
    decltype(&::xmlXPathFreeContext) xpathFreeContext;
    void (*free)(void *);
};

// libxml2 lives in a plugin, loaded when an EPUB's documents or an XPath rule are first read, so
// that a start neither maps the library nor binds its symbols.
class XmlLib
{
public:
    virtual ~XmlLib() = default;
    virtual const XmlApi &api() const = 0;

    // The calls, the plugin loaded on first use (from any thread); throws AppPluginError when it
    // cannot load.
    static const XmlApi &get();
};

#define ReaderXmlLib_iid "com.brevan.reader.XmlLib/1"
Q_DECLARE_INTERFACE(XmlLib, ReaderXmlLib_iid)
