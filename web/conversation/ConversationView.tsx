"use client";

import { useCallback, useMemo, useState, type CSSProperties } from "react";
import { useRouter } from "next/navigation";
import { useCompany } from "@/accounts/CompanyProvider";
import { useMyProfile } from "@/data/profiles";
import { DEFAULT_PREFERENCES } from "@/convex/shared/preferences";
import { spaceHue } from "@/frame/hue";
import { infoHref, spaceHref } from "@/frame/routes";
import { useConversationKey, useOpenNewest, useReadableMessages } from "@/sealing/useDecryption";
import { useMessageArrivals, useMessages } from "@/data/messages";
import { useNotesInSpace } from "@/data/notes";
import { useSpace } from "@/data/spaces";
import { BottomSlot } from "./BottomSlot";
import { CatchUpBar } from "./CatchUpBar";
import { Composer } from "./Composer";
import { ConvoHeader } from "./ConvoHeader";
import { ConvoSkeleton, EmptyConvo } from "./ConvoStates";
import { MessageList } from "./MessageList";
import { NoteSheet } from "./NoteSheet";
import { glowRows } from "./motion";
import { TableStrip } from "./TableStrip";
import { TypingRow } from "./TypingRow";
import { useLinkedMessage } from "./useLinkedMessage";
import { useListPlacement } from "./useListPlacement";
import { useShownFrom } from "./useShownFrom";
import { useMessageActions } from "./useMessageActions";
import { useHeartbeatWhileShown, useReadState } from "./useReadState";
import { SeenBySheet } from "./SeenBySheet";
import { ThreadPanel } from "./ThreadPanel";
import { useLater, useThreads } from "./useThreads";
import { newMessages, threadsWithNews } from "./viewLogic";
import { statusText } from "./celebration";
import { ReactionBurst } from "./ReactionBurst";
import { useCelebration } from "./useCelebration";
import "./conversation.css";

// The thread's row is scrolled to once the panel has started to open.
const THREAD_JUMP_MS = 380;

export type ConversationViewProps = { spaceId: string; backHref?: string; detailsHref?: string };

/** One space's conversation: header, table, catch-up, the list, and the composer. */
export function ConversationView({ spaceId, backHref = "/", detailsHref }: ConversationViewProps) {
  const router = useRouter();
  const { companyId } = useCompany();
  const me = useMyProfile(companyId);
  const space = useSpace(spaceId);
  // A new message's box starts opening as its answer arrives, so it is usually open by the frame that shows it.
  useMessageArrivals(spaceId, useOpenNewest(spaceId));
  const messages = useReadableMessages(spaceId, useMessages(spaceId));
  const { withoutKeys } = useConversationKey(spaceId);
  const [openedAt] = useState(Date.now);
  const a = useMessageActions({ spaceId, companyId, me: me?.userId ?? null, go: (id) => router.push(spaceHref(id, undefined, "duet")) });

  const ready = Boolean(space) && messages !== undefined;
  const rows = useMemo(() => messages ?? [], [messages]);
  const [bottomFlag, setBottomFlag] = useState(true);
  const read = useReadState({ spaceId, openedAt, lastReadAt: space?.lastReadAt, answered: space !== undefined && space !== null, newestAt: rows.findLast((m) => !m.pending)?._creationTime, atBottom: bottomFlag });
  const { area, content, ...place } = useListPlacement({ ready, rows, window: read.window, rearms: read.rearms });
  if (place.atBottom !== bottomFlag) setBottomFlag(place.atBottom);
  useHeartbeatWhileShown(spaceId);

  const thread = useThreads(read.window, rows);
  const [seenBy, setSeenBy] = useState<string | null>(null);
  const closeSeenBy = useCallback(() => setSeenBy(null), []);
  const later = useLater();
  // Jumping and closing the catch-up bar last until a long absence opens the window again.
  const [catchUp, setCatchUp] = useState({ rearm: 0, jumped: false, dismissed: false });
  const current = catchUp.rearm === read.rearms;
  const jumped = current && catchUp.jumped;
  const dismissed = current && catchUp.dismissed;
  const setJumped = () => setCatchUp({ rearm: read.rearms, jumped: true, dismissed });
  const setDismissed = () => setCatchUp({ rearm: read.rearms, jumped, dismissed: true });

  const fresh = newMessages(read.window, rows);
  const shown = useShownFrom({ ready, count: rows.length, dividerIndex: fresh[0] ? rows.indexOf(fresh[0]) : -1 });
  useLinkedMessage({ ready: ready && shown.complete, show: place.showLinked, toast: a.showToast });
  const fx = useCelebration({
    spaceId,
    reactionFx: me?.reactionFx,
    profileLoaded: Boolean(me),
    ready,
    window: read.window,
    area,
    scrollToTarget: place.scrollToTarget,
    rowsKey: rows,
  });

  // ↑ edits the newest of the user's texts; the same handler while that stays the same message.
  const lastEditableId = rows.findLast((m) => m.mine && m.kind === "text" && m.deletedAt === undefined && !m.pending && m.body !== undefined)?._id;
  const { startEdit } = a;
  const editLast = useCallback(() => {
    if (lastEditableId !== undefined) startEdit(lastEditableId);
  }, [lastEditableId, startEdit]);

  const notes = useNotesInSpace(spaceId);
  const notedIds = useMemo(() => new Set<string>((notes ?? []).map((n) => n.messageId)), [notes]);
  const [noting, setNoting] = useState<string | null>(null);

  if (space === null) return <p className="convo-gone">That space is gone.</p>;
  if (!ready || space === undefined) return <ConvoSkeleton hue={spaceHue(spaceId)} />;

  const threads = threadsWithNews(read.window, rows, thread.opened);
  const table = space.onTheTable;
  const rowEl = (id: string) => area.current?.querySelector(`[data-mid="${CSS.escape(id)}"]`) ?? null;
  const goToRow = (id: string) => place.scrollToTarget(`[data-mid="${CSS.escape(id)}"]`, () => glowRows([rowEl(id)].filter((r) => r !== null)));
  const style = { "--fs": String((me?.textSize ?? DEFAULT_PREFERENCES.textSize) / 100) } as CSSProperties;

  return (
    <div className={`convo ${spaceHue(spaceId)}`} data-shape={me?.shape ?? DEFAULT_PREFERENCES.shape} style={style}>
      <div className="convo-aurora" aria-hidden="true" />
      <div className="convo-main">
        <ConvoHeader space={space} backHref={backHref} detailsHref={detailsHref ?? infoHref(spaceId)} withoutKeys={withoutKeys} />
        {table ? (
          <TableStrip
            key={table.messageId ?? table.text}
            spaceId={spaceId}
            table={table}
            inList={rows.some((m) => m._id === table.messageId)}
            onGo={() => goToRow(table.messageId ?? "")}
            onDone={() => void a.clearTable()}
          />
        ) : null}
        {!dismissed ? (
          <CatchUpBar
            messages={jumped ? 0 : fresh.length}
            threads={threads.length}
            reactions={fx.catchUp.count}
            onMessages={() => {
              setJumped();
              place.scrollToTarget(".new-divider", () => glowRows(fresh.slice(0, 8).map((m) => rowEl(m._id)).filter((r) => r !== null)));
            }}
            onThreads={() => {
              const id = threads[0]._id;
              place.leaveEnd();
              thread.open(id);
              later(THREAD_JUMP_MS, () => goToRow(id));
            }}
            onReactions={fx.catchUp.show}
            onDismiss={() => {
              setDismissed();
              fx.catchUp.dismiss();
            }}
          />
        ) : null}
        <div ref={area} className="convo-scroll scroll-thin" onScroll={place.onScroll}>
          <div ref={content} className="convo-rows">
            {rows.length === 0 ? (
              <EmptyConvo space={space} />
            ) : (
              <MessageList
                spaceId={spaceId}
                rows={rows}
                from={shown.from}
                space={space}
                window={read.window}
                openedAt={openedAt}
                dividerId={fresh[0]?._id ?? null}
                myHandle={me?.handle}
                opened={thread.opened}
                actions={a}
                onOpenThread={thread.open}
                onOpenReceipt={setSeenBy}
                noted={notedIds}
                onNote={setNoting}
              />
            )}
            <TypingRow typing={space.typing} />
          </div>
        </div>
        <BottomSlot
          undo={a.undoOffer !== null}
          undoReady={a.undoOffer?.stored === true}
          toast={a.toast}
          unseen={place.unseen}
          onUndo={a.undoDelete}
          onJump={() => place.jump(rows.filter((m) => !m.mine).slice(-place.unseen).map((m) => m._id))}
        />
        <Composer
          spaceId={spaceId}
          placeholder={`Message ${space.name}`}
          onEditLast={lastEditableId !== undefined ? editLast : undefined}
        />
      </div>
      {thread.current ? (
        <ThreadPanel key={thread.current.id} parentId={thread.current.id} spaceId={spaceId} newSince={thread.current.newSince} onClose={thread.close} />
      ) : null}
      {seenBy !== null ? <SeenBySheet messageId={seenBy} onClose={closeSeenBy} /> : null}
      <p className="convo-status" role="status">
        {statusText(fx.celebration)}
      </p>
      {fx.celebration ? <ReactionBurst key={fx.celebration.key} burst={fx.celebration} mode={fx.mode} onDone={fx.onDone} /> : null}
      {noting !== null ? (
        <NoteSheet
          key={noting}
          messageId={noting}
          excerpt={rows.find((m) => m._id === noting)?.body ?? ""}
          note={notes?.find((n) => n.messageId === noting) ?? null}
          onClose={() => setNoting(null)}
          onDone={a.showToast}
        />
      ) : null}
    </div>
  );
}
