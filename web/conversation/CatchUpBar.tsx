import { countLabel } from "@/frame/words";

export type CatchUpBarProps = {
  messages: number;
  threads: number;
  reactions: number;
  onMessages(): void;
  onThreads(): void;
  onReactions(): void;
  onDismiss(): void;
};

/** What happened while the user was away, each a way to go there. */
export function CatchUpBar({ messages, threads, reactions, onMessages, onThreads, onReactions, onDismiss }: CatchUpBarProps) {
  if (messages === 0 && threads === 0 && reactions === 0) return null;
  const pill = (n: number, one: string, many: string, go: () => void) => (
    <button type="button" className="catchup-pill" onClick={go}>
      <b key={n} className="catchup-n">
        {n}
      </b>{" "}
      {countLabel(n, one, many).slice(String(n).length + 1)}
    </button>
  );
  return (
    <div className="catchup" role="status">
      <span className="catchup-title">While you were away</span>
      {messages > 0 ? pill(messages, "new message", "new messages", onMessages) : null}
      {threads > 0 ? pill(threads, "thread with new replies", "threads with new replies", onThreads) : null}
      {reactions > 0 ? pill(reactions, "message with reactions", "messages with reactions", onReactions) : null}
      <button type="button" className="catchup-x" aria-label="Dismiss" onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
