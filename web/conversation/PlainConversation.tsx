"use client";

import { useRouter } from "next/navigation";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/accounts/api";
import { spaceHref } from "@/frame/routes";
import { useConversationKey, useReadableMessages, useReadableText } from "@/sealing/useDecryption";
import { useMessages, useSpace } from "./api";
import { Composer } from "./Composer";
import { PlainRow } from "./PlainRow";
import { useMessageActions } from "./useMessageActions";
import { usePresence } from "./usePresence";
import { useNow } from "@/frame/useNow";
import { spaceHue } from "@/frame/hue";
import "./plain.css";

// A plain conversation: the list as rows, the table strip, who is typing, the
// toast and undo slot, and the composer.

export function PlainConversation({ spaceId }: { spaceId: string }) {
  const router = useRouter();
  const { companyId } = useCompany();
  const me = useMyProfile(companyId);
  const space = useSpace(spaceId);
  const listed = useMessages(spaceId);
  const messages = useReadableMessages(spaceId, listed);
  useConversationKey(spaceId);
  usePresence(spaceId, listed?.filter((m) => !m.pending).at(-1)?._creationTime, space?.lastReadAt);
  const a = useMessageActions({ spaceId, companyId, me: me?.userId ?? null, go: (id) => router.push(spaceHref(id, undefined, "duet")) });
  const table = space?.onTheTable ?? null;
  const tableText = useReadableText(spaceId, table?.enc ?? null, table?.text || "A message");
  const now = useNow(Boolean(space?.typing.length));

  if (space === null) return <p className="plain-note">This conversation isn&apos;t open to you.</p>;
  const typing = (space?.typing ?? []).filter((t) => t.until > now);
  const canPin = space !== undefined && space.kind !== "duet";
  const lastMine = [...(messages ?? [])].reverse().find((m) => m.mine && m.kind === "text" && m.deletedAt === undefined && !m.pending);

  return (
    <section className={`plain-convo convo ${spaceHue(spaceId)}`} data-space={spaceId}>
      <h1>{space?.name ?? ""}</h1>
      {table ? (
        <div className="table-strip" data-testid="on-the-table">
          <span>On the table: {tableText}</span>
          <button type="button" onClick={() => void a.clearTable()}>
            Done
          </button>
        </div>
      ) : null}
      <ol className="plain-list">
        {(messages ?? []).map((m) => (
          <PlainRow
            key={`${m._id}:${a.editing?.messageId === m._id ? a.editing.draft : ""}`}
            spaceId={spaceId}
            message={m}
            editing={a.editing?.messageId === m._id ? a.editing.draft : null}
            canPin={canPin}
            onTable={table?.messageId === m._id}
            onEdit={(draft) => a.startEdit(m._id, draft)}
            onSave={(text) => void a.saveEdit(m._id, text)}
            onCancel={a.cancelEdit}
            onDelete={() => void a.remove(m._id)}
            onReact={(emoji) => void a.react(m._id, emoji)}
            onPin={() => void a.toggleTable(m._id, table?.messageId === m._id)}
          />
        ))}
      </ol>
      <p className="typing-line" aria-live="polite">
        {typing.length > 0 ? `${typing.map((t) => t.name).join(", ")} ${typing.length === 1 ? "is" : "are"} typing…` : ""}
      </p>
      <div className="undo-slot" role="status">
        {a.toast !== null ? <span className="toast">{a.toast}</span> : null}
        {a.undoOffer !== null ? (
          <span className="undo">
            Message deleted.{" "}
            <button type="button" disabled={!a.undoOffer.stored} onClick={a.undoDelete}>
              Undo
            </button>
          </span>
        ) : null}
      </div>
      <Composer
        spaceId={spaceId}
        placeholder={`Message ${space?.name ?? ""}`}
        onEditLast={lastMine && lastMine.body !== undefined ? () => a.startEdit(lastMine._id, lastMine.body ?? "") : undefined}
      />
    </section>
  );
}
