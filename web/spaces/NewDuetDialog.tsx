"use client";

import { useState } from "react";
import { useRouter } from "next/navigation";
import type { Id } from "@/convex/_generated/dataModel";
import { useDialogEscape } from "@/frame/closeOnEscape";
import { errorText } from "@/frame/errorText";
import { spaceHref } from "@/frame/routes";
import { useOpenDuet } from "@/data/spaces";
import { useCandidates } from "./useCandidates";
import { DialogFrame, ErrorLine, PeopleState, PersonLine } from "./DialogParts";

/** Picks one colleague and opens the duet with them. */
export function NewDuetDialog({ onClose }: { onClose: () => void }) {
  const router = useRouter();
  const openDuet = useOpenDuet();
  const [search, setSearch] = useState("");
  const { companyId, list } = useCandidates(search);
  const [opening, setOpening] = useState<string | null>(null);
  const [error, setError] = useState("");
  const close = useDialogEscape(onClose);

  async function open(userId: Id<"users">) {
    if (companyId === null) return;
    setOpening(userId);
    setError("");
    try {
      const spaceId = await openDuet({ companyId, withUserId: userId });
      close();
      router.push(spaceHref(spaceId, undefined, "duet"));
    } catch (e) {
      setError(errorText(e, "Couldn't open that duet."));
      setOpening(null);
    }
  }

  return (
    <DialogFrame title="New duet" subtitle="A private conversation between the two of you." onClose={close}>
      <div className="px-4 pb-2">
        <input
          className="field"
          autoFocus
          value={search}
          placeholder="Search by name, @handle or department"
          aria-label="Search people"
          onChange={(e) => setSearch(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && list && list.length > 0 && opening === null) open(list[0].userId);
          }}
        />
      </div>
      <div className="modal-body scroll-thin">
        {(list === undefined || list.length === 0) && <PeopleState loading={list === undefined} search={search} />}
        {list?.map((p) => (
          <button key={p.userId} type="button" className="reader person-row" disabled={opening !== null} onClick={() => open(p.userId)}>
            <PersonLine person={p} />
            <span className="reader-time">{opening === p.userId ? "Opening…" : "Message"}</span>
          </button>
        ))}
        <ErrorLine error={error} />
      </div>
    </DialogFrame>
  );
}
