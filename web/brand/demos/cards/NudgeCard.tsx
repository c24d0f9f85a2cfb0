"use client";

import { useState } from "react";
import { AlarmIcon } from "../icons";
import { REMIND_TIMES } from "../people";
import c from "./cards.module.css";

/** "Notes that nudge you": a saved link with a remark and a reminder time to cycle. */
export function NudgeCard() {
  const [i, setI] = useState(0);
  return (
    <div className={c.note}>
      <div className={c.noteLink}>
        <span className={c.noteFav}>T</span>
        <span>
          <b>Term 2 timetables</b>
          <small>Shared drive · Timetables</small>
        </span>
      </div>
      <p className={c.noteRemark}>Check the Friday slots before approving.</p>
      <button type="button" className={c.remind} onClick={() => setI((i + 1) % REMIND_TIMES.length)}>
        <span className={c.ring}>
          <AlarmIcon />
        </span>
        Remind me · {REMIND_TIMES[i]}
      </button>
    </div>
  );
}
