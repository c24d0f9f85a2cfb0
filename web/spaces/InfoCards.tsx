"use client";

import Link from "next/link";
import { useState } from "react";
import { Avatar } from "@/frame/Avatar";
import { whenShort } from "@/frame/time";
import type { SpaceInfo, SpaceKind, SpaceMember } from "@/data/spaces";
import { fullDate, KIND_TEXT, notesLine, privacySentence, shownMembers } from "./details";
import { Glyph } from "./icons";

// The cards of the details page under its hero and figures.

export function AboutCard({ info }: { info: SpaceInfo }) {
  return (
    <section className="settings-card info-card">
      <h2 className="info-card-hd">About</h2>
      <dl className="info-facts">
        {info.purpose && (
          <div>
            <dt>Purpose</dt>
            <dd>{info.purpose}</dd>
          </div>
        )}
        {info.kind !== "duet" && info.createdBy && (
          <div>
            <dt>Started by</dt>
            <dd className="flex items-center gap-1.5">
              <Avatar name={info.createdBy.name} color={info.createdBy.avatarColor} photo={info.createdBy.photo} size="22px" fontSize="9px" />
              {info.createdBy.isMe ? "You" : info.createdBy.name}
            </dd>
          </div>
        )}
        <div>
          <dt>{info.kind === "duet" ? "Started" : "Created"}</dt>
          <dd>{fullDate(info.createdAt)}</dd>
        </div>
        <div>
          <dt>Who can join</dt>
          <dd>{KIND_TEXT[info.kind].join}</dd>
        </div>
      </dl>
    </section>
  );
}

function seenLine(m: SpaceMember, here: boolean, now: number): string {
  const parts = [m.dept, here ? "Here now" : m.lastSeenAt !== null ? `Seen ${whenShort(m.lastSeenAt, now)}` : undefined];
  const kept = parts.filter(Boolean);
  return kept.length > 0 ? kept.join(" · ") : "—";
}

type PeopleCardProps = { info: SpaceInfo; here: (m: SpaceMember) => boolean; now: number };

export function PeopleCard({ info, here, now }: PeopleCardProps) {
  const [search, setSearch] = useState("");
  const [everyone, setEveryone] = useState(false);
  const { matching, shown, more } = shownMembers(info.members, search, everyone);
  return (
    <section className="settings-card info-card">
      <h2 className="info-card-hd">
        {info.kind === "duet" ? "In this duet" : "People"}
        <span className="look-value">{info.members.length}</span>
      </h2>
      {info.members.length > 12 && (
        <label className="rail-search info-search">
          <Glyph name="search" size={16} />
          <input value={search} placeholder="Search people" aria-label="Search people" onChange={(e) => setSearch(e.target.value)} />
        </label>
      )}
      <ul className="info-people">
        {shown.map((m) => (
          <li key={m.userId}>
            <span className="relative inline-block">
              <Avatar name={m.name} color={m.avatarColor} photo={m.photo} size="40px" fontSize="14px" />
              {here(m) && <span className="presence-dot" aria-label="Here now" />}
            </span>
            <span className="grid min-w-0 flex-1">
              <b className="truncate">
                {m.name}
                {m.isMe && <span className="info-you"> · You</span>}
              </b>
              <small className="truncate">{seenLine(m, here(m), now)}</small>
            </span>
            {m.role === "owner" && info.kind !== "duet" && <span className="info-role">Admin</span>}
          </li>
        ))}
        {shown.length === 0 && <li className="info-none">No one matches “{search}”.</li>}
      </ul>
      {more && (
        <button type="button" className="rail-more" onClick={() => setEveryone(true)}>
          Show everyone ({matching.length})
        </button>
      )}
    </section>
  );
}

export function SavedCard({ notes }: { notes: { remindAt: number | null }[] | undefined }) {
  const reminders = (notes ?? []).filter((n) => n.remindAt !== null).length;
  return (
    <section className="settings-card info-card">
      <h2 className="info-card-hd">Saved from here</h2>
      <p className="info-text">
        {notes === undefined
          ? "…"
          : notes.length === 0
            ? "You haven't saved anything from this conversation yet."
            : notesLine(notes.length, reminders)}
      </p>
      {notes !== undefined && notes.length > 0 && (
        <div className="flex gap-2">
          <Link href="/notes" className="btn btn-ghost">
            Notes
          </Link>
          {reminders > 0 && (
            <Link href="/reminders" className="btn btn-ghost">
              Reminders
            </Link>
          )}
        </div>
      )}
    </section>
  );
}

export function PrivacyCard({ kind, other }: { kind: SpaceKind; other: SpaceMember | null }) {
  return (
    <section className="settings-card info-card">
      <h2 className="info-card-hd">
        Privacy
        <span className="info-lock">
          <Glyph name="lock" size={11} stroke={2.4} /> End-to-end encrypted
        </span>
      </h2>
      <p className="info-text">{privacySentence(kind, other)} Not even the people who run Kivo can read it.</p>
    </section>
  );
}
