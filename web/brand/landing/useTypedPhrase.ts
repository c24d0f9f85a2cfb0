"use client";

import { useEffect, useRef, useState } from "react";
import { prefersReducedMotion } from "./motionPref";
import { BETWEEN_MS, ERASE_MS, HOLD_MS, typePause } from "./typing";

/**
 * Cycles through `phrases` while running: hold, erase, next, type; stopping keeps
 * the text where it was.
 */
export function useTypedPhrase(phrases: readonly string[], running: boolean) {
  const [text, setText] = useState(phrases[0]);
  const [typing, setTyping] = useState(false);
  const state = useRef({ index: 0, text: phrases[0] });

  useEffect(() => {
    if (!running || prefersReducedMotion()) return;
    let timer: ReturnType<typeof setTimeout>;
    const show = (t: string) => {
      state.current.text = t;
      setText(t);
    };
    const wait = (ms: number, next: () => void) => {
      timer = setTimeout(next, ms);
    };
    const hold = () => wait(HOLD_MS, erase);
    const erase = () => {
      setTyping(true);
      const t = state.current.text;
      if (t.length > 0) {
        show(t.slice(0, -1));
        wait(ERASE_MS, erase);
        return;
      }
      state.current.index = (state.current.index + 1) % phrases.length;
      wait(BETWEEN_MS, type);
    };
    const type = () => {
      const target = phrases[state.current.index];
      const t = state.current.text;
      if (t.length < target.length) {
        show(target.slice(0, t.length + 1));
        wait(typePause(Math.random()), type);
        return;
      }
      setTyping(false);
      hold();
    };
    // Resume mid-word if stopped while typing or erasing.
    const target = phrases[state.current.index];
    if (state.current.text === target) hold();
    else if (target.startsWith(state.current.text)) type();
    else erase();
    return () => clearTimeout(timer);
  }, [phrases, running]);

  return { text, typing };
}
