import type { CSSProperties, ReactNode } from "react";
import { DeleteIcon, EditIcon, NoteIcon, PinIcon, ReplyIcon } from "./icons";

export const QUICK_REACTIONS = ["👍", "🔥", "🙏"] as const;

export type RowActionsProps = {
  canPin: boolean;
  onTable: boolean;
  noted: boolean;
  canEdit: boolean;
  canDelete: boolean;
  onReact(emoji: string): void;
  onReply(): void;
  onPin(): void;
  onNote(): void;
  onEdit(): void;
  onDelete(): void;
};

function Tool(p: { label: string; title?: string; on?: boolean; danger?: boolean; onClick(): void; children: ReactNode }) {
  const cls = ["msg-act", p.on ? "on" : "", p.danger ? "danger" : ""].filter(Boolean).join(" ");
  return (
    <button type="button" className={cls} title={p.title ?? p.label} aria-label={p.label} aria-pressed={p.on} onClick={p.onClick}>
      {p.children}
    </button>
  );
}

/** The bar of a row's actions, shown on hover or focus. */
export function RowActions(p: RowActionsProps) {
  // The stylesheet keeps the bar inside the list from its width, which the count gives.
  const count = QUICK_REACTIONS.length + 2 + Number(p.canPin) + Number(p.canEdit) + Number(p.canDelete);
  return (
    <div className="msg-actions" style={{ "--acts": count } as CSSProperties}>
      {QUICK_REACTIONS.map((e) => (
        <button key={e} type="button" className="msg-act" title={`React ${e}`} aria-label={`React ${e}`} onClick={() => p.onReact(e)}>
          {e}
        </button>
      ))}
      <Tool label="Reply in thread" onClick={p.onReply}>
        <ReplyIcon />
      </Tool>
      {p.canPin ? (
        <Tool label={p.onTable ? "Take off the table" : "Put on the table"} on={p.onTable} onClick={p.onPin}>
          <PinIcon />
        </Tool>
      ) : null}
      <Tool label={p.noted ? "Edit your note" : "Note this message"} on={p.noted} onClick={p.onNote}>
        <NoteIcon />
      </Tool>
      {p.canEdit ? (
        <Tool label="Edit message" title="Edit (or double-click, or ↑)" onClick={p.onEdit}>
          <EditIcon />
        </Tool>
      ) : null}
      {p.canDelete ? (
        <Tool label="Delete message" title="Delete" danger onClick={p.onDelete}>
          <DeleteIcon />
        </Tool>
      ) : null}
    </div>
  );
}
