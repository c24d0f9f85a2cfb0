"use client";

import { useId, type ReactNode } from "react";
import { Avatar } from "@/frame/Avatar";
import { Glyph } from "./icons";
import type { Person } from "@/data/spaces";

type DialogFrameProps = {
  title: string;
  subtitle: string;
  className?: string;
  onClose: () => void;
  children: ReactNode;
};

/** The scrim and the modal box with its title, close button and subtitle. */
export function DialogFrame({ title, subtitle, className = "modal", onClose, children }: DialogFrameProps) {
  const titleId = useId();
  return (
    <>
      <div className="sheet-scrim" onClick={onClose} />
      <div className={className} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="modal-hd">
          <h2 id={titleId}>{title}</h2>
          <button type="button" className="tool" aria-label="Close" onClick={onClose}>
            <Glyph name="close" />
          </button>
        </div>
        <p className="modal-sub">{subtitle}</p>
        {children}
      </div>
    </>
  );
}

/** A person as both dialogs list them: avatar, name, handle and department. */
export function PersonLine({ person }: { person: Person }) {
  return (
    <>
      <Avatar name={person.name} color={person.avatarColor} photo={person.photo} size="34px" fontSize="12px" />
      <span className="min-w-0 flex-1 text-left">
        <span className="reader-name block truncate">{person.name}</span>
        <span className="reader-dept block truncate">
          @{person.handle}
          {person.dept ? ` · ${person.dept}` : ""}
        </span>
      </span>
    </>
  );
}

/** The dialogs' line while people load, or when the search leaves nobody. */
export function PeopleState({ loading, search }: { loading: boolean; search: string }) {
  return <p className="modal-empty">{loading ? "Loading…" : `No one matches “${search}”.`}</p>;
}

export function ErrorLine({ error }: { error: string }) {
  if (!error) return null;
  return (
    <p role="alert" className="mx-[10px] mt-2 text-[13px] text-[var(--warn)]">
      {error}
    </p>
  );
}
