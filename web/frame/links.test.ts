import { describe, expect, it } from "vitest";
import { linksIn, prettyUrl, splitLinks } from "./links";

const L = (href: string) => ({ text: href, href });
const T = (text: string) => ({ text });

describe("splitLinks", () => {
  it.each([
    ["no link", "just words, nothing else.", [T("just words, nothing else.")]],
    ["empty text", "", []],
    ["closing parenthesis and full stop cut", "see https://a.example/x).", [T("see "), L("https://a.example/x"), T(").")]],
    [
      "capital scheme inside parentheses",
      "(HTTPS://EXAMPLE.COM/Path)",
      [T("("), L("HTTPS://EXAMPLE.COM/Path"), T(")")],
    ],
    ["scheme glued to a letter starts no link", "xhttps://a.example", [T("xhttps://a.example")]],
    ["scheme glued to a digit starts no link", "1http://a.example", [T("1http://a.example")]],
    [
      "several links and trailing punctuation runs",
      "a http://x.io, b https://y.io/?q=1&r=2!?; c",
      [T("a "), L("http://x.io"), T(", b "), L("https://y.io/?q=1&r=2"), T("!?; c")],
    ],
    ["quotes end a link", `"https://q.example/a"`, [T('"'), L("https://q.example/a"), T('"')]],
    ["angle brackets end a link", "<https://q.example/a>", [T("<"), L("https://q.example/a"), T(">")]],
    ["brackets and braces cut", "[https://b.example/]}", [T("["), L("https://b.example/"), T("]}")]],
    [
      "unicode in host and path, and after the link",
      "voir https://例え.jp/パス/ü — fin",
      [T("voir "), L("https://例え.jp/パス/ü"), T(" — fin")],
    ],
    ["link is the whole text", "https://only.example", [L("https://only.example")]],
    ["a bare scheme is no link", "go to https:// now", [T("go to https:// now")]],
    ["a scheme with only punctuation is no link", "https://).", [T("https://).")]],
    ["new lines separate links", "https://a.example\nhttps://b.example", [L("https://a.example"), T("\n"), L("https://b.example")]],
  ])("%s", (_, text, want) => {
    const segs = splitLinks(text);
    expect(segs).toEqual(want);
    expect(segs.map((s) => s.text).join("")).toBe(text);
  });
});

describe("linksIn", () => {
  it("lists each link once, in order of first appearance", () => {
    expect(linksIn("https://b.example and https://a.example then https://b.example.")).toEqual([
      "https://b.example",
      "https://a.example",
    ]);
  });
  it("gives nothing for a text without links", () => {
    expect(linksIn("mail me at someone@example.com")).toEqual([]);
  });
});

describe("prettyUrl", () => {
  it.each([
    ["www and a single slash", "https://www.example.com/", { host: "example.com", rest: "" }],
    ["path and query, no fragment", "https://example.com/a/b/?x=1#frag", { host: "example.com", rest: "/a/b/?x=1" }],
    ["trailing slash removed", "https://example.com/docs/", { host: "example.com", rest: "/docs" }],
    ["decoded path", "https://example.com/caf%C3%A9", { host: "example.com", rest: "/café" }],
    ["malformed escape left encoded", "https://example.com/100%zz", { host: "example.com", rest: "/100%zz" }],
    ["not an address", "not a url", { host: "not a url", rest: "" }],
    ["www only at the start", "https://shop.www.example.com", { host: "shop.www.example.com", rest: "" }],
  ])("%s", (_, url, want) => {
    expect(prettyUrl(url)).toEqual(want);
  });

  it("shortens a rest longer than 48 characters to 46 and an ellipsis", () => {
    const path = "/" + "abcdefghij".repeat(5); // 51 characters
    expect(prettyUrl("https://example.com" + path).rest).toBe(path.slice(0, 46) + "…");
    const exact = "/" + "x".repeat(47); // 48 characters stays whole
    expect(prettyUrl("https://example.com" + exact).rest).toBe(exact);
  });
});
