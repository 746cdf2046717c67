#pragma once

#include <QtPlugin>

#include <gumbo.h>

// The gumbo calls the HTML reader makes, and the parser's default options (a data symbol of the
// library, copied here so that the app never takes its address).
struct GumboApi {
    decltype(&::gumbo_parse_with_options) parseWithOptions;
    decltype(&::gumbo_destroy_output) destroyOutput;
    decltype(&::gumbo_normalized_tagname) normalizedTagname;
    decltype(&::gumbo_tag_from_original_text) tagFromOriginalText;
    decltype(&::gumbo_normalize_svg_tagname) normalizeSvgTagname;
    decltype(&::gumbo_tagn_enum) tagnEnum;
    GumboOptions defaultOptions;
};

// gumbo lives in a plugin, loaded when the first page is parsed, so that a start neither maps the
// library nor binds its symbols.
class GumboLib
{
public:
    virtual ~GumboLib() = default;
    virtual const GumboApi &api() const = 0;

    // The calls, the plugin loaded on first use (from any thread); throws AppPluginError when it
    // cannot load.
    static const GumboApi &get();
};

#define ReaderGumboLib_iid "com.brevan.reader.GumboLib/1"
Q_DECLARE_INTERFACE(GumboLib, ReaderGumboLib_iid)
