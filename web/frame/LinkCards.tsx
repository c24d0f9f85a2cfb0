import { Fragment } from "react";
import { prettyUrl, splitLinks } from "./links";

export type LinkCardsProps = { links: string[]; max?: number };

/** A strip of cards for the first `max` links of a note or message. */
export function LinkCards({ links, max = 4 }: LinkCardsProps) {
  if (links.length === 0) return null;
  return (
    <div className="link-cards">
      {links.slice(0, max).map((link) => {
        const { host, rest } = prettyUrl(link);
        return (
          <a key={link} className="link-card" href={link} title={link} target="_blank" rel="noopener noreferrer">
            <span className="link-icon" aria-hidden="true">
              ↗
            </span>
            <span className="min-w-0">
              <span className="link-host">{host}</span>
              {rest && <span className="link-rest">{rest}</span>}
            </span>
          </a>
        );
      })}
    </div>
  );
}

export type LinkedTextProps = { text: string };

/** Running text with its links as anchors that open in a new context. */
export function LinkedText({ text }: LinkedTextProps) {
  return (
    <>
      {splitLinks(text).map((seg, i) =>
        seg.href === undefined ? (
          <Fragment key={i}>{seg.text}</Fragment>
        ) : (
          <a key={i} className="msg-link" href={seg.href} target="_blank" rel="noopener noreferrer">
            {seg.text}
          </a>
        ),
      )}
    </>
  );
}
