import { countLabel } from "@/frame/words";

export type BottomSlotProps = { undo: boolean;
  undoReady: boolean; toast: string | null; unseen: number; onUndo(): void; onJump(): void };

/** The undo offer or a toast above the composer; else the pill to what arrived below. */
export function BottomSlot({ undo, undoReady, toast, unseen, onUndo, onJump }: BottomSlotProps) {
  return (
    <div className="convo-bottom">
      {undo ? (
        <div className="undo-bar" role="status">
          Message deleted
          <button type="button" className="undo-btn" disabled={!undoReady} onClick={onUndo}>
            Undo
          </button>
        </div>
      ) : toast !== null ? (
        <div className="undo-bar" role="status">
          {toast}
        </div>
      ) : unseen > 0 ? (
        <button type="button" className="jump-pill" onClick={onJump}>
          ↓ {countLabel(unseen, "new message", "new messages")}
        </button>
      ) : null}
    </div>
  );
}
