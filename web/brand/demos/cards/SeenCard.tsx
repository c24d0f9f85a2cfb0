"use client";

import { useState } from "react";
import s from "../../landing/landing.module.css";
import { DemoAvatar, Stack } from "../ChatPieces";
import d from "../demos.module.css";
import { PEOPLE, SEEN_BY } from "../people";
import c from "./cards.module.css";

/** "Know it was seen": who read one's message, and when. */
export function SeenCard() {
  const [open, setOpen] = useState(false);
  return (
    <div className={c.seenDemo}>
      <div className={`${d.row} ${d.mine}`}>
        <div className={d.col}>
          <div className={d.bub} style={PEOPLE.you.style}>
            Staff meeting moved to 4 pm.
          </div>
          <button type="button" className={c.seenBtn} aria-expanded={open} onClick={() => setOpen(!open)}>
            <Stack who={SEEN_BY.map(([who]) => who)} size={18} />
            Seen by 3
          </button>
        </div>
      </div>
      {open && (
        <ul className={`${c.seenList} ${s.pop}`}>
          {SEEN_BY.map(([who, at]) => (
            <li key={who}>
              <DemoAvatar who={who} size={24} />
              <span>{PEOPLE[who].name}</span>
              <time>{at}</time>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
