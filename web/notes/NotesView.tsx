"use client";

import { useMemo, useState } from "react";
import { useNow } from "@/frame/useNow";
import { matching, notesShown, type NotesFilter } from "./filterNotes";
import { NoteCard } from "./NoteCard";
import { PageHead } from "./PageHead";
import { useReadableNotes } from "./useReadableNotes";
import "./notes.css";

function Bookmark({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M6 3h12v18l-6-4-6 4z" strokeLinejoin="round" />
    </svg>
  );
}

/** The notes page's main view: the saved messages without a reminder, searchable. */
export function NotesView() {
  const now = useNow(true, 60_000);
  const { notes, readable } = useReadableNotes();
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<NotesFilter>("all");
  const { shown, links } = useMemo(() => notesShown(readable), [readable]);
  const listed = useMemo(() => matching(filter === "links" ? links : shown, search), [filter, links, shown, search]);

  const tab = (value: NotesFilter, label: string, count: number) => (
    <button type="button" role="tab" aria-selected={filter === value} className={filter === value ? "on" : ""} onClick={() => setFilter(value)}>
      {label} <b>{count}</b>
    </button>
  );

  let body;
  if (notes === undefined) {
    body = (
      <div className="notes-list">
        {[0, 1, 2].map((i) => (
          <div key={i} className="notes-placeholder" />
        ))}
      </div>
    );
  } else if (shown.length === 0) {
    body = (
      <div className="notes-empty">
        <span className="space-tile">
          <Bookmark size={28} />
        </span>
        <h2>Nothing noted yet</h2>
        <p>
          Hover over a message and press the bookmark to keep it here — handy for links and anything you&apos;ll need again. You
          can add a remark to remind yourself why.
        </p>
      </div>
    );
  } else if (listed.length === 0) {
    body = (
      <p className="notes-none">
        {search.trim() === "" && filter === "links" ? "None of your notes have links." : "No notes match that search."}
      </p>
    );
  } else {
    body = (
      <div className="notes-list">
        {listed.map((n) => (
          <NoteCard key={n._id} note={n} now={now} />
        ))}
      </div>
    );
  }

  return (
    <div className="convo s6 flex min-w-0 flex-1 flex-col">
      <PageHead
        icon={<Bookmark size={20} />}
        title="Notes"
        sub="Messages and links you saved, with your remarks. Only you can see these."
        subClass="notes-sub"
      />
      {shown.length > 0 ? (
        <div className="notes-tools">
          <input
            className="field notes-search"
            placeholder="Search notes, remarks, people…"
            aria-label="Search notes"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <div role="tablist" aria-label="Show" className="notes-filter">
            {tab("all", "All", shown.length)}
            {tab("links", "Links", links.length)}
          </div>
        </div>
      ) : null}
      <div className="scroll-thin notes-scroll">{body}</div>
    </div>
  );
}
