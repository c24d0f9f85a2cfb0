import { memo } from "react";
import Link from "next/link";
import { countLabel } from "@/frame/words";
import { cappedText } from "./railModel";
import { Glyph } from "./icons";

/** The notes and reminders cards at the top of the rail; their counts ride on the icon tiles. They render when these change, not with each message. */
export const RailPages = memo(function RailPages({ path, notes, due }: { path: string; notes: number; due: number }) {
  const dueTitle = due > 0 ? `${countLabel(due, "reminder", "reminders")} due now` : "Nudges on your notes";
  return (
    <div className="rail-pages grid grid-cols-2 gap-2">
      <Link href="/notes" className={`rail-page s6${path === "/notes" ? " on" : ""}`} title="Links and messages you saved">
        <span className="rail-page-ic">
          <Glyph name="bookmark" />
          {notes > 0 && <span className="badge quiet">{cappedText(notes)}</span>}
        </span>
        <span className="rail-page-name">Notes</span>
      </Link>
      <Link href="/reminders" className={`rail-page s6${path === "/reminders" ? " on" : ""}`} title={dueTitle}>
        <span className="rail-page-ic">
          <Glyph name="bell" />
          {due > 0 && <span className="badge">{due}</span>}
        </span>
        <span className="rail-page-name">Reminders</span>
      </Link>
    </div>
  );
});
