"use client";

import { memo, useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { PaperclipIcon, SendArrowIcon } from "./icons";
import { MentionPicker } from "./MentionPicker";
import { insertHandle, mentionQuery } from "./mentions";
import { setLaunchPoint } from "./launch";
import { useComposer } from "./useComposer";
import "./composer.css";

export type ComposerProps = {
  spaceId: string;
  placeholder: string;
  /** The thread's parent message, when this composer answers in a thread. */
  parentId?: string;
  /** ↑ in the empty field: edit the user's last message. */
  onEditLast?: () => void;
};

const MAX_HEIGHT = 150;
const LAUNCH_MS = 520;
const WAITING = "Waiting for someone here to share this conversation's key with you…";
const HINT = "🔒 Encrypted · @ to mention · ↑ to edit your last · Enter to send";

const reducedMotion = () => window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;

/** The message field at the foot of a conversation or thread: texts, mentions and files. It renders for its own props, not for every new message above it. */
export const Composer = memo(function Composer({ spaceId, placeholder, parentId, onEditLast }: ComposerProps) {
  const c = useComposer(spaceId, parentId);
  const field = useRef<HTMLTextAreaElement>(null);
  const sendButton = useRef<HTMLButtonElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const [highlighted, setHighlighted] = useState(0);
  const [launches, setLaunches] = useState(0);
  const [launching, setLaunching] = useState(false);

  // The field grows with its text, up to its limit.
  useEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = "0px";
    el.style.height = `${Math.min(el.scrollHeight, MAX_HEIGHT)}px`;
  }, [c.text]);

  useEffect(() => {
    if (!launching) return;
    const timer = setTimeout(() => setLaunching(false), LAUNCH_MS);
    return () => clearTimeout(timer);
  }, [launching, launches]);

  const change = (value: string, caret: number) => {
    c.setText(value);
    c.setQuery(mentionQuery(value.slice(0, caret)));
    setHighlighted(0);
    c.typed();
  };

  const pick = (handle: string) => {
    const el = field.current;
    const next = insertHandle(c.text, el?.selectionStart ?? 0, handle);
    if (next === null) return;
    c.setText(next.text);
    c.setQuery(null);
    requestAnimationFrame(() => {
      field.current?.focus();
      field.current?.setSelectionRange(next.caret, next.caret);
    });
  };

  const send = () => {
    if (c.text.trim() === "" || c.sending || c.waitingForKey) return;
    const button = sendButton.current;
    if (button && !reducedMotion()) {
      const r = button.getBoundingClientRect();
      setLaunchPoint({ x: r.left + r.width / 2 + window.scrollX, y: r.top + r.height / 2 + window.scrollY, at: performance.now() });
    }
    setLaunching(true);
    setLaunches((n) => n + 1);
    c.setQuery(null);
    void c.sendText();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const picking = c.candidates.length > 0;
    if (picking && e.key === "ArrowDown") setHighlighted((i) => Math.min(i + 1, c.candidates.length - 1));
    else if (picking && e.key === "ArrowUp") setHighlighted((i) => Math.max(i - 1, 0));
    else if (picking && (e.key === "Enter" || e.key === "Tab")) pick(c.candidates[Math.min(highlighted, c.candidates.length - 1)].handle);
    else if (picking && e.key === "Escape") c.setQuery(null);
    else if (!picking && e.key === "ArrowUp" && c.text === "" && onEditLast) onEditLast();
    else if (!picking && e.key === "Enter" && !e.shiftKey) send();
    else return;
    // Escape still reaches other listeners (the thread panel closes on it).
    if (e.key !== "Escape") e.preventDefault();
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = Array.from(e.clipboardData.files);
    if (files.length === 0) return;
    e.preventDefault();
    void c.share(files);
  };

  const ready = c.text.trim() !== "" || launching;
  const attach = (size: number, className: string) => (
    <button type="button" className={`tool ${className}`} title="Attach a file" aria-label="Attach a file" onClick={() => fileInput.current?.click()}>
      <PaperclipIcon size={size} />
    </button>
  );

  return (
    <div className="composer-wrap">
      <MentionPicker people={c.candidates} highlighted={highlighted} onPick={pick} onHighlight={setHighlighted} />
      <div className="composer">
        <div className="composer-row">
          {attach(18, "tool-phone")}
          <textarea
            ref={field}
            rows={1}
            value={c.text}
            aria-label={placeholder}
            placeholder={c.waitingForKey ? WAITING : placeholder}
            disabled={c.waitingForKey}
            onChange={(e) => change(e.target.value, e.target.selectionStart ?? e.target.value.length)}
            onKeyDown={onKeyDown}
            onPaste={onPaste}
          />
          <button
            key={launches}
            ref={sendButton}
            type="button"
            aria-label="Send"
            className={["send", ready ? "ready" : "", launching ? "launch" : ""].filter(Boolean).join(" ")}
            disabled={c.text.trim() === "" || c.sending}
            onClick={send}
          >
            <SendArrowIcon />
          </button>
        </div>
        <div className="composer-foot">
          {attach(16, "tool-wide")}
          <span className="tag composer-hint">{HINT}</span>
        </div>
      </div>
      {c.error !== null ? (
        <p className="composer-error" role="alert">
          {c.error}
        </p>
      ) : null}
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        data-testid="composer-files"
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = "";
          void c.share(files);
        }}
      />
    </div>
  );
});
