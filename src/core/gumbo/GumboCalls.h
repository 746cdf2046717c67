#pragma once

#include "core/GumboLib.h"

// The calls from the gumbo the program links: the plugin's, and the fuzzers' (which link it).
inline const GumboApi &linkedGumboCalls()
{
    static const GumboApi calls { &gumbo_parse_with_options, &gumbo_destroy_output, &gumbo_normalized_tagname,
        &gumbo_tag_from_original_text, &gumbo_normalize_svg_tagname, &gumbo_tagn_enum, kGumboDefaultOptions };
    return calls;
}
