"use client";

import Link from "next/link";
import { useSearchParams } from "next/navigation";
import { useState } from "react";
import { Avatar } from "@/frame/Avatar";
import { nudgeFrom, nudgeLine, type NudgeReminder, type Snooze } from "./dueNudge";
import { BellIcon } from "@/frame/BellIcon";
import { CheckIcon, ChevronIcon } from "./reminderIcons";
import { tomorrowAtNine } from "./reminderTimes";
import { spaceHref } from "@/frame/routes";
import { reminderLabel } from "@/frame/time";
import { useNow } from "@/frame/useNow";
import "./reminders.css";

export type ReminderNudgesProps = {
  /** Due reminders of all the user's companies, opened; undefined while loading. */
  reminders: readonly NudgeReminder[] | undefined;
  onDone: (noteId: string) => void;
  onSnooze: (noteId: string, when: Snooze) => void;
  /** Before a reminder's message opens: makes its company the active one. */
  onOpen: (r: NudgeReminder) => void;
};

/** The due-reminder banner: the first due reminder as a pill that opens. */
export function ReminderNudges({ reminders, onDone, onSnooze, onOpen }: ReminderNudgesProps) {
  const focus = useSearchParams().get("focus");
  const list = reminders ?? [];
  const now = useNow(list.length > 0, 30_000);
  // null: follow `focus`; a note id: that card is open; "": closed by the user.
  const [open, setOpen] = useState<string | null>(null);

  const r = list[0];
  if (!r) return null;
  const isOpen = open === r._id || (open === null && focus === r._id);
  const more = list.length - 1;
  const line = nudgeLine(r);
  const done = () => {
    setOpen(null);
    onDone(r._id);
  };

  return (
    <div role="region" aria-label="Reminders" className="nudges">
      <article key={r._id} role="alert" className={isOpen ? "nudge open" : "nudge"}>
        <div className="nudge-pill">
          <button type="button" className="nudge-expand" aria-expanded={isOpen} onClick={() => setOpen(isOpen ? "" : r._id)}>
            <span className="nudge-kivo">
              <BellIcon size={19} />
            </span>
            <span className="nudge-sum">
              <span className="nudge-kicker">Reminder{r.remindAt !== null ? ` · ${reminderLabel(r.remindAt, now)}` : ""}</span>
              <span className="nudge-line">{line}</span>
            </span>
            <span className="nudge-chev">
              <ChevronIcon dir="down" />
            </span>
          </button>
          {more > 0 ? (
            <Link className="nudge-count" href="/reminders" aria-label={`${more} more due — see all reminders`}>
              +{more}
            </Link>
          ) : null}
          {!isOpen ? (
            <button type="button" className="nudge-check" aria-label="Done" onClick={done}>
              <CheckIcon size={18} />
            </button>
          ) : null}
        </div>
        {isOpen ? (
          <div className="nudge-body">
            <div className="nudge-from">
              {r.author ? (
                <Avatar name={r.author.isMe ? "You" : r.author.name} color={r.author.avatarColor} photo={r.author.photo} size="22px" fontSize="9px" />
              ) : null}
              <span>{nudgeFrom(r)}</span>
            </div>
            <p className={r.status !== "ok" ? "nudge-quote gone" : "nudge-quote"}>{line}</p>
            {r.remark ? (
              <p className="nudge-remark">
                <b>Your note</b>
                {r.remark}
              </p>
            ) : null}
            <div className="nudge-actions">
              {r.status === "ok" ? (
                <Link
                  className="nudge-open"
                  href={spaceHref(r.spaceId, r.messageId, "reminders")}
                  onClick={() => {
                    onOpen(r);
                    done();
                  }}
                >
                  Open message
                </Link>
              ) : null}
              <button type="button" className="nudge-done" onClick={done}>
                Done
              </button>
            </div>
            <div className="nudge-later">
              Remind me again
              <button type="button" onClick={() => onSnooze(r._id, { minutes: 60 })}>
                In 1 hour
              </button>
              <button type="button" onClick={() => onSnooze(r._id, { tomorrowAt: tomorrowAtNine(Date.now()) })}>
                Tomorrow, 9:00
              </button>
            </div>
          </div>
        ) : null}
      </article>
    </div>
  );
}
