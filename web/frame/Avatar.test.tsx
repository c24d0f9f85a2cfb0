import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { Avatar } from "./Avatar";
import { LinkCards, LinkedText } from "./LinkCards";

describe("Avatar", () => {
  it("draws initials on the person's hue at the default size", () => {
    expect(renderToStaticMarkup(<Avatar name="Tilde Brask" color={13} />)).toBe(
      '<span title="Tilde Brask" class="av p5" style="width:var(--av);height:var(--av);font-size:var(--avf)">TB</span>',
    );
  });

  it("lays the photo over the initials, with a ring and extra classes in order", () => {
    const html = renderToStaticMarkup(
      <Avatar name="tilde" color={-1} photo="/p.jpg" size="40px" fontSize="14px" ring className="shadow" />,
    );
    // The server renderer may add a preload of the photo before the avatar.
    expect(html.replace(/^<link [^>]*>/, "")).toBe(
      '<span title="tilde" class="av p7 av-ring shadow" style="width:40px;height:40px;font-size:14px">T<img class="av-img" src="/p.jpg" alt="" draggable="false"/></span>',
    );
  });

  it("draws an empty avatar for an empty name and no image for a null photo", () => {
    expect(renderToStaticMarkup(<Avatar name="" color={0} photo={null} />)).toBe(
      '<span title="" class="av p0" style="width:var(--av);height:var(--av);font-size:var(--avf)"></span>',
    );
  });
});

describe("LinkCards", () => {
  const six = Array.from({ length: 6 }, (_, i) => `https://www.site${i}.example/page/${i}/`);

  it("shows at most four cards by default, each opening in a new context", () => {
    const html = renderToStaticMarkup(<LinkCards links={six} />);
    expect(html.match(/class="link-card"/g)).toHaveLength(4);
    expect(html).toContain(
      '<a class="link-card" href="https://www.site0.example/page/0/" title="https://www.site0.example/page/0/" target="_blank" rel="noopener noreferrer"><span class="link-icon" aria-hidden="true">↗</span>',
    );
    expect(html).toContain('<span class="link-host">site0.example</span><span class="link-rest">/page/0</span>');
  });

  it("honours a smaller max, leaves out an empty rest, and renders nothing for no links", () => {
    const html = renderToStaticMarkup(<LinkCards links={["https://example.com/", ...six]} max={3} />);
    expect(html.match(/class="link-card"/g)).toHaveLength(3);
    expect(html).toContain('<span class="link-host">example.com</span></span></a>');
    expect(renderToStaticMarkup(<LinkCards links={[]} />)).toBe("");
  });

  it("renders running text with its links as anchors", () => {
    expect(renderToStaticMarkup(<LinkedText text="see https://a.example/x)." />)).toBe(
      'see <a class="msg-link" href="https://a.example/x" target="_blank" rel="noopener noreferrer">https://a.example/x</a>).',
    );
  });
});
