// Finding web links in running text, and their short display form.

export type Segment = { text: string; href?: undefined } | { text: string; href: string };

const LINK = /\bhttps?:\/\/[^\s<>"']+/gi;
const TRAILING = /[.,;:!?)\]}"']+$/;

/** The text cut into plain and link segments that join back into the text. */
export function splitLinks(text: string): Segment[] {
  const out: Segment[] = [];
  let from = 0;
  for (const match of text.matchAll(LINK)) {
    const link = match[0].replace(TRAILING, "");
    // A match is never only a scheme plus cut characters: "https://" alone has no body to keep.
    if (!/^https?:\/\/./i.test(link)) continue;
    const start = match.index;
    if (start > from) out.push({ text: text.slice(from, start) });
    out.push({ text: link, href: link });
    from = start + link.length;
  }
  if (from < text.length) out.push({ text: text.slice(from) });
  return out;
}

/** The distinct links of a text in order of first appearance. */
export function linksIn(text: string): string[] {
  const seen = new Set<string>();
  for (const seg of splitLinks(text)) if (seg.href !== undefined) seen.add(seg.href);
  return [...seen];
}

/** Host without "www." and a decoded, shortened path plus query; no fragment. */
export function prettyUrl(url: string): { host: string; rest: string } {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return { host: url, rest: "" };
  }
  const host = parsed.hostname.replace(/^www\./, "");
  let rest = parsed.pathname + parsed.search;
  try {
    rest = decodeURIComponent(rest);
  } catch {
    // Malformed escapes stay as written.
  }
  if (rest.endsWith("/")) rest = rest.slice(0, -1);
  if (rest.length > 48) rest = rest.slice(0, 46) + "…";
  return { host, rest };
}
