"use client";

import { useState } from "react";
import { useRouter } from "next/navigation";
import type { Id } from "@/convex/_generated/dataModel";
import { MAX_NAME, MAX_SPACE_PURPOSE } from "@/convex/shared/limits";
import { useDialogEscape } from "@/frame/closeOnEscape";
import { errorText } from "@/frame/errorText";
import { spaceHref } from "@/frame/routes";
import { useCreateSpace } from "@/data/spaces";
import { useCandidates } from "./useCandidates";
import { DialogFrame, ErrorLine, PeopleState, PersonLine } from "./DialogParts";
import { Glyph } from "./icons";

type Kind = "loop" | "commons";

const TEXTS: Record<Kind, { title: string; subtitle: string; name: string; purpose: string; failed: string }> = {
  loop: {
    title: "New loop",
    subtitle: "A group with a purpose — a class, a campus, a project. Only the people you add can see it.",
    name: "e.g. Grade 7 teachers",
    purpose: "What's it for? (optional)",
    failed: "Couldn't start that loop.",
  },
  commons: {
    title: "New commons",
    subtitle: "A space for everyone on the team — announcements, wins and the everyday.",
    name: "e.g. Announcements",
    purpose: "What goes here? (optional)",
    failed: "Couldn't start that commons.",
  },
};

/** The primary button's text. */
export function startLabel(kind: Kind, picked: number, busy: boolean): string {
  if (busy) return "Starting…";
  if (kind === "commons") return "Start commons";
  return picked === 0 ? "Start loop" : `Start loop with ${picked + 1}`;
}

/** Starts a loop with the people picked, or a commons for everyone. */
export function NewSpaceDialog({ kind, onClose }: { kind: Kind; onClose: () => void }) {
  const router = useRouter();
  const create = useCreateSpace();
  const [name, setName] = useState("");
  const [purpose, setPurpose] = useState("");
  const [search, setSearch] = useState("");
  const { companyId, people, list } = useCandidates(search);
  const [picked, setPicked] = useState<Id<"users">[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const close = useDialogEscape(onClose);
  const texts = TEXTS[kind];

  const toggle = (userId: Id<"users">) =>
    setPicked((now) => (now.includes(userId) ? now.filter((id) => id !== userId) : [...now, userId]));

  async function start() {
    if (companyId === null) return;
    setBusy(true);
    setError("");
    try {
      const spaceId = await create({
        companyId,
        kind,
        name,
        purpose,
        isPrivate: kind === "loop",
        ...(kind === "loop" ? { memberIds: picked } : {}),
      });
      close();
      router.push(spaceHref(spaceId, undefined, kind));
    } catch (e) {
      setError(errorText(e, texts.failed));
      setBusy(false);
    }
  }

  return (
    <DialogFrame title={texts.title} subtitle={texts.subtitle} className="modal new-space" onClose={close}>
      <div className="modal-body scroll-thin flex-1">
        <div className="grid gap-2 px-[10px] pt-1">
          <input
            className="field"
            autoFocus
            value={name}
            maxLength={MAX_NAME}
            placeholder={texts.name}
            aria-label="Name"
            onChange={(e) => setName(e.target.value)}
          />
          <input
            className="field"
            value={purpose}
            maxLength={MAX_SPACE_PURPOSE}
            placeholder={texts.purpose}
            aria-label="Purpose"
            onChange={(e) => setPurpose(e.target.value)}
          />
        </div>
        {kind === "loop" ? (
          <>
            <h4>Add people{picked.length > 0 ? ` · ${picked.length} added` : ""}</h4>
            <div className="px-[10px] pb-1">
              <input
                className="field"
                value={search}
                placeholder="Search by name, @handle or department"
                aria-label="Search people"
                onChange={(e) => setSearch(e.target.value)}
              />
            </div>
            {(list === undefined || list.length === 0) && <PeopleState loading={list === undefined} search={search} />}
            {list?.map((p) => {
              const on = picked.includes(p.userId);
              return (
                <button
                  key={p.userId}
                  type="button"
                  className={on ? "reader person-row picked" : "reader person-row"}
                  aria-pressed={on}
                  onClick={() => toggle(p.userId)}
                >
                  <PersonLine person={p} />
                  <span className="pick-box" aria-hidden="true">
                    {on && <Glyph name="check" size={14} stroke={3} />}
                  </span>
                </button>
              );
            })}
          </>
        ) : (
          <p className="modal-empty">
            {people === undefined
              ? "Everyone on the team will be in it."
              : `Everyone on the team (${people.length} people) will be in it.`}
          </p>
        )}
        <ErrorLine error={error} />
      </div>
      <div className="new-space-foot">
        <button type="button" className="btn btn-ghost" onClick={close}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary" disabled={name.trim() === "" || busy} onClick={start}>
          {startLabel(kind, picked.length, busy)}
        </button>
      </div>
    </DialogFrame>
  );
}
