"use client";

import { useState } from "react";
import { DemoAvatar, Stack } from "../ChatPieces";
import d from "../demos.module.css";
import { PEOPLE, type Who } from "../people";
import c from "./cards.module.css";

const REPLIES: [Who, string][] = [
  ["tilde", "I can take period 3."],
  ["brenna", "I’ll do 5 and 6."],
  ["oskar", "Sorted — thank you both!"],
];

/** "Threads, not floods": a thread that opens beside its message. */
export function ThreadCard() {
  const [open, setOpen] = useState(false);
  return (
    <div className={c.thread} data-open={open ? "" : undefined}>
      <div className={c.threadMain}>
        <div className={d.row}>
          <DemoAvatar who="oskar" />
          <div className={d.col}>
            <div className={d.who} style={PEOPLE.oskar.style}>
              Oskar
            </div>
            <div className={d.bub} style={PEOPLE.oskar.style}>
              Who can cover 7B on Thursday?
            </div>
            <button type="button" className={c.replies} aria-expanded={open} onClick={() => setOpen(!open)}>
              {open ? (
                "Close thread"
              ) : (
                <>
                  <Stack who={["tilde", "brenna"]} size={18} />3 replies
                </>
              )}
            </button>
          </div>
        </div>
        <div className={c.ghostRows} aria-hidden="true">
          <i />
          <i />
        </div>
      </div>
      <aside className={c.threadPanel} inert={!open}>
        <div className={c.threadTop}>
          <b>Thread</b>
          <button type="button" aria-label="Close thread" onClick={() => setOpen(false)}>
            ×
          </button>
        </div>
        <div className={c.threadReplies}>
          {REPLIES.map(([who, text]) => (
            <div key={who} className={d.row}>
              <DemoAvatar who={who} size={22} />
              <div className={d.bub} style={PEOPLE[who].style}>
                {text}
              </div>
            </div>
          ))}
        </div>
      </aside>
    </div>
  );
}
