#pragma once

#include "core/XmlLib.h"

// The calls from the libxml2 the program links: the plugin's, and the fuzzers' (which link it).
inline const XmlApi &linkedXmlCalls()
{
    static const XmlApi calls { &xmlInitParser, &xmlReadMemory, &xmlNewParserCtxt, &xmlCtxtReadMemory,
        &xmlFreeParserCtxt, &xmlNewDoc, &xmlFreeDoc, &xmlDocGetRootElement, &xmlDocSetRootElement, &xmlDocCopyNode,
        &xmlNewDocNode, &xmlNewDocText, &xmlNewDocComment, &xmlNewProp, &xmlAddChild, &xmlGetProp, &xmlNodeGetContent,
        &xmlNodeDump, &xmlBufferCreate, &xmlBufferContent, &xmlBufferFree, &xmlStrcmp, &xmlStrEqual,
        &xmlXPathNewContext, &xmlXPathEvalExpression, &xmlXPathFreeObject, &xmlXPathFreeContext,
        [](void *memory) { xmlFree(memory); } };
    return calls;
}
