"use client";

import Link from "next/link";
import { useSearchParams } from "next/navigation";
import { useMemo } from "react";
import { BellIcon } from "@/frame/BellIcon";
import { useNow } from "@/frame/useNow";
import { groupReminders, remindersSubtitle } from "./reminderGroups";
import { PageHead } from "./PageHead";
import { ReminderCard } from "./ReminderCard";
import { useReadableNotes } from "./useReadableNotes";
import "./notes.css";
import "./reminders.css";

function Bookmark() {
  return (
    <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M6 3h12v18l-6-4-6 4z" strokeLinejoin="round" />
    </svg>
  );
}

/** The reminders page's main view: the active company's reminders by when they fall due. */
export function RemindersView() {
  const now = useNow(true, 30_000);
  const focus = useSearchParams().get("focus");
  const { notes, readable } = useReadableNotes();
  const { listed, groups } = useMemo(() => groupReminders(readable, now), [readable, now]);
  const due = groups.find((g) => g.key === "due")?.notes.length ?? 0;

  let body;
  if (notes === undefined) {
    body = (
      <div className="notes-list">
        {[0, 1].map((i) => (
          <div key={i} className="notes-placeholder rem-placeholder" />
        ))}
      </div>
    );
  } else if (listed.length === 0) {
    body = (
      <div className="notes-empty">
        <span className="space-tile">
          <BellIcon size={28} />
        </span>
        <h2>No reminders yet</h2>
        <p>
          Save a message to Notes, then press “Remind me” on it. When the time comes you&apos;ll get a nudge on every device
          you&apos;re signed in on.
        </p>
        <Link className="rem-empty-cta" href="/notes">
          <Bookmark /> Your notes
        </Link>
      </div>
    );
  } else {
    body = groups.map((g) => (
      <section key={g.key} className="rem-group" aria-label={g.label}>
        <h2 className={g.key === "due" ? "rem-group-hd due" : "rem-group-hd"}>
          {g.label} <b>{g.notes.length}</b>
        </h2>
        <div className="notes-list">
          {g.notes.map((n) => (
            <ReminderCard key={n._id} note={n} now={now} focus={focus === n._id} />
          ))}
        </div>
      </section>
    ));
  }

  return (
    <div className="convo s6 flex min-w-0 flex-1 flex-col">
      <PageHead icon={<BellIcon size={20} />} title="Reminders" sub={remindersSubtitle(listed.length, due)} subClass="rem-sub" />
      <div className="scroll-thin notes-scroll rem-scroll">{body}</div>
    </div>
  );
}
