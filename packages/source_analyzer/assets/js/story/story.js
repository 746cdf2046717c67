// Page analysis: describes a loaded page as a book page, a table of contents or an article.
// Bundled after Readability (article text) into story.min.js; defines the global parseStory.

var STORY_MAX_LINKS = 20000;
var STORY_MAX_ELEMS = 200000;

var storyPatterns = {
  chapter: /(^\s*第\s*[0-9０-９零〇一二两三四五六七八九十百千万]+\s*[章节回卷集部篇话])|(^\s*(chapter|episode|part)\s*[0-9ivxlc]+)|(^\s*[0-9０-９]+\s*[.、:：\-\s])/i,
  toc: /^\s*(目\s*录|章节目录|章节列表|返回目录|回目录|全部章节|查看目录|返回书页|书\s*页|table of contents|contents|index|toc)\s*$/i,
  moreToc: /^\s*(更多章节|查看更多章节|查看全部章节|完整目录|查看完整目录|more chapters|all chapters|full contents)\s*$/i,
  nextPage: /^\s*(下一页|下页|下一頁|后一页|next page|next|›|»|>|>>)\s*[>»›]*\s*$/i,
  prevPage: /^\s*[<«‹]*\s*(上一页|上页|上一頁|前一页|previous page|prev page|previous|prev|‹|«|<|<<)\s*$/i,
  nextChapter: /^\s*(下一章|下章|后一章|next chapter)\s*[>»›]*\s*$/i,
  prevChapter: /^\s*[<«‹]*\s*(上一章|上章|前一章|previous chapter|prev chapter)\s*$/i,
  pageNumber: /^\s*(第\s*)?[0-9]+\s*(页|頁)?\s*$|^\s*[0-9]+\s*[-~～]\s*[0-9]+\s*(章)?\s*$/,
};

function storyText(node) {
  return ((node && node.textContent) || "").replace(/\s+/g, " ").trim();
}

function storyMeta(doc, names) {
  for (var i = 0; i < names.length; i++) {
    var el = doc.querySelector('meta[property="' + names[i] + '"], meta[name="' + names[i] + '"]');
    if (el) {
      var v = (el.getAttribute("content") || "").trim();
      if (v) return v;
    }
  }
  return "";
}

// Absolute http(s) URL of a link without its fragment, or "" when it leads nowhere useful.
function storyHref(a, base) {
  var raw = a.getAttribute("href");
  if (raw === null || raw === "" || raw.charAt(0) === "#") return "";
  var u;
  try {
    u = new URL(raw, base);
  } catch (e) {
    return "";
  }
  if (u.protocol !== "http:" && u.protocol !== "https:") return "";
  u.hash = "";
  return u.href;
}

function storyNode(title, href, ref) {
  return { title: title || "", href: href || "", ref: typeof ref === "number" ? ref : -1 };
}

function storyEmptyNode() {
  return storyNode("", "", -1);
}

// The nearest list-like container of a link: the parent of its list item, row or block.
function storyContainer(a) {
  var node = a.parentNode;
  var depth = 0;
  while (node && node.nodeType === 1 && depth < 4) {
    var tag = node.tagName;
    if (tag === "LI" || tag === "DD" || tag === "DT" || tag === "TD" || tag === "TR" || tag === "SPAN" || tag === "P") {
      node = node.parentNode;
      depth++;
      continue;
    }
    return node;
  }
  return node;
}

function storyCollectLinks(doc, base) {
  var anchors = doc.getElementsByTagName("a");
  var links = [];
  var n = Math.min(anchors.length, STORY_MAX_LINKS);
  for (var i = 0; i < n; i++) {
    var a = anchors[i];
    var href = storyHref(a, base);
    if (!href) continue;
    links.push({ el: a, title: storyText(a), href: href, ref: links.length });
  }
  return links;
}

function storyFirstMatching(links, pattern, rel, doc, base) {
  if (rel) {
    var relLink = doc.querySelector('link[rel="' + rel + '"][href], a[rel="' + rel + '"][href]');
    if (relLink) {
      var h = storyHref(relLink, base);
      if (h) return storyNode(storyText(relLink), h, -1);
    }
  }
  for (var i = 0; i < links.length; i++) {
    if (pattern.test(links[i].title)) return storyNode(links[i].title, links[i].href, links[i].ref);
  }
  return storyEmptyNode();
}

// The chapter links: the container holding the most chapter-like links, when it holds enough.
function storyChapters(links, pageHref) {
  var groups = [];
  var byContainer = new Map();
  for (var i = 0; i < links.length; i++) {
    var l = links[i];
    if (!l.title || l.href === pageHref) continue;
    var c = storyContainer(l.el);
    var g = byContainer.get(c);
    if (!g) {
      g = { links: [], score: 0 };
      byContainer.set(c, g);
      groups.push(g);
    }
    g.links.push(l);
    if (storyPatterns.chapter.test(l.title)) g.score++;
  }
  var best = null;
  for (var j = 0; j < groups.length; j++) {
    var gr = groups[j];
    if (!best || gr.score > best.score || (gr.score === best.score && gr.links.length > best.links.length)) best = gr;
  }
  if (!best) return [];
  var enough = best.score >= 3 || (best.links.length >= 20 && best.score * 2 >= best.links.length);
  if (!enough) return [];
  var out = [];
  for (var k = 0; k < best.links.length; k++) {
    var x = best.links[k];
    if (storyPatterns.nextPage.test(x.title) || storyPatterns.prevPage.test(x.title)) continue;
    out.push(storyNode(x.title, x.href, x.ref));
  }
  return out;
}

function storyMaybePages(doc, links, base, pageHref) {
  var out = [];
  var seen = {};
  function add(title, href, ref) {
    if (!href || href === pageHref || seen[href]) return;
    seen[href] = true;
    out.push(storyNode(title, href, ref));
  }
  var options = doc.querySelectorAll("select option[value]");
  for (var i = 0; i < options.length && i < STORY_MAX_LINKS; i++) {
    var v = options[i].getAttribute("value") || "";
    if (!v || v.charAt(0) === "#") continue;
    try {
      var u = new URL(v, base);
      if (u.protocol === "http:" || u.protocol === "https:") {
        u.hash = "";
        add(storyText(options[i]), u.href, -1);
      }
    } catch (e) {}
  }
  for (var j = 0; j < links.length; j++) {
    if (storyPatterns.pageNumber.test(links[j].title)) add(links[j].title, links[j].href, links[j].ref);
  }
  return out;
}

function storyBookFacts(doc, isToc, title) {
  var name = storyMeta(doc, ["og:novel:book_name", "og:novel:bookname", "book_name"]);
  if (!name && isToc) {
    var h1 = doc.querySelector("h1");
    name = h1 ? storyText(h1) : title;
  }
  var author = storyMeta(doc, ["og:novel:author", "author"]);
  if (!author && isToc) {
    var m = /作\s*者\s*[:：]\s*([^\s|/]+)/.exec(storyText(doc.body).slice(0, 20000));
    if (m) author = m[1];
  }
  return {
    name: name,
    cover: storyMeta(doc, ["og:image"]),
    url: storyMeta(doc, ["og:novel:read_url", "og:url"]),
    intro: storyMeta(doc, ["og:description", "description"]),
    author: author,
    kind: storyMeta(doc, ["og:novel:category"]),
    lastChapter: storyMeta(doc, ["og:novel:latest_chapter_name", "og:novel:lastest_chapter_name"]),
  };
}

function storyIsNavigation(title) {
  return (
    storyPatterns.toc.test(title) ||
    storyPatterns.moreToc.test(title) ||
    storyPatterns.nextPage.test(title) ||
    storyPatterns.prevPage.test(title) ||
    storyPatterns.nextChapter.test(title) ||
    storyPatterns.prevChapter.test(title)
  );
}

function storyArticle(doc) {
  var empty = { title: "", byline: "", dir: "", lang: "", content: "", textContent: "", length: 0, excerpt: "", siteName: "" };
  try {
    var copy = doc.cloneNode(true);
    // Paging and table-of-contents links are no part of the text.
    var anchors = Array.prototype.slice.call(copy.getElementsByTagName("a"), 0, STORY_MAX_LINKS);
    for (var i = 0; i < anchors.length; i++) {
      if (storyIsNavigation(storyText(anchors[i])) && anchors[i].parentNode) anchors[i].parentNode.removeChild(anchors[i]);
    }
    var parsed = new Readability(copy, { maxElemsToParse: STORY_MAX_ELEMS, charThreshold: 100 }).parse();
    if (!parsed) return empty;
    return {
      title: parsed.title || "",
      byline: parsed.byline || "",
      dir: parsed.dir || "",
      lang: parsed.lang || "",
      content: parsed.content || "",
      textContent: parsed.textContent || "",
      length: parsed.length || 0,
      excerpt: parsed.excerpt || "",
      siteName: parsed.siteName || "",
    };
  } catch (e) {
    return empty;
  }
}

function storyReaderable(doc) {
  try {
    return !!isProbablyReaderable(doc);
  } catch (e) {
    return false;
  }
}

function parseStory(doc, url) {
  var base = (doc && doc.baseURI) || url || "";
  var href = url || (doc && doc.URL) || "";
  var title = ((doc && doc.title) || "").trim();
  if (!doc || !doc.body) {
    return { href: href, title: title, chapters: [], maybePages: [], isToc: false, isBook: false, isReaderable: false, textContent: "" };
  }
  if (!title) {
    var h1 = doc.querySelector("h1");
    title = h1 ? storyText(h1) : "";
  }
  var links = storyCollectLinks(doc, base);
  var toc = storyFirstMatching(links, storyPatterns.toc, null, doc, base);
  var nextChapter = storyFirstMatching(links, storyPatterns.nextChapter, null, doc, base);
  var prevChapter = storyFirstMatching(links, storyPatterns.prevChapter, null, doc, base);
  // A page that links to its neighbouring chapters is a chapter, whatever list it shows beside.
  var isChapter = !!nextChapter.href || !!prevChapter.href;
  var chapters = isChapter ? [] : storyChapters(links, href);
  var isToc = chapters.length > 0;
  var nextPage = storyFirstMatching(links, storyPatterns.nextPage, "next", doc, base);
  var prevPage = storyFirstMatching(links, storyPatterns.prevPage, "prev", doc, base);
  // A page without its own paging links turns pages by chapter.
  if (!nextPage.href) nextPage = nextChapter;
  if (!prevPage.href) prevPage = prevChapter;
  var moreToc = isToc ? storyFirstMatching(links, storyPatterns.moreToc, null, doc, base) : storyEmptyNode();
  var isBook = isToc || !!toc.href || !!nextChapter.href || !!prevChapter.href;
  var article = isToc ? { title: "", byline: "", dir: "", lang: "", content: "", textContent: "", length: 0, excerpt: "", siteName: "" } : storyArticle(doc);
  var text = "";
  if (!isToc) text = article.content || (doc.body.innerText || "");
  return {
    href: href,
    title: title,
    isToc: isToc,
    isBook: isBook,
    isReaderable: storyReaderable(doc),
    chapters: chapters,
    toc: toc,
    moreToc: moreToc,
    prevPage: prevPage,
    nextPage: nextPage,
    prevChapter: prevChapter,
    nextChapter: nextChapter,
    maybePages: isToc ? storyMaybePages(doc, links, base, href) : [],
    textContent: text,
    article: article,
    book: storyBookFacts(doc, isToc, title),
  };
}
