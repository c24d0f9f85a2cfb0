"use client";

import { useState } from "react";
import { PinIcon } from "../icons";
import c from "./cards.module.css";

/** "Decisions stay on the table": a pinned item that can be marked done. */
export function TableCard() {
  const [done, setDone] = useState(false);
  return (
    <div className={c.table} data-done={done ? "" : undefined}>
      <div className={c.tableHead}>
        <PinIcon /> On the table <span className={c.count}>{done ? 0 : 1}</span>
      </div>
      <div className={c.tableItem}>
        <span className={c.tableText}>Term 2 timetable — needs sign-off before Monday</span>
        <div className={c.tableFoot}>
          <span>Pinned by Oskar</span>
          <button type="button" className={c.doneBtn} aria-pressed={done} onClick={() => setDone(!done)}>
            {done ? "✓ Done" : "Mark done"}
          </button>
        </div>
      </div>
    </div>
  );
}
