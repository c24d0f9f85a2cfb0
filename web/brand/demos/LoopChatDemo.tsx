"use client";

import { useEffect, useState } from "react";
import s from "../landing/landing.module.css";
import { prefersReducedMotion } from "../landing/motionPref";
import { DemoAvatar, DemoRow, Stack } from "./ChatPieces";
import { STEP_MS, chatView, nextStep } from "./chatSteps";
import d from "./demos.module.css";
import { PinIcon } from "./icons";
import { PEOPLE } from "./people";

/** The hero's looping Loop: a question, Tilde typing, her answer, a reaction, a pinned decision. */
export function LoopChatDemo({ running }: { running: boolean }) {
  const [step, setStep] = useState(1);

  useEffect(() => {
    if (!running || prefersReducedMotion()) return;
    const timer = setInterval(() => setStep(nextStep), STEP_MS);
    return () => clearInterval(timer);
  }, [running]);

  const v = chatView(step);
  return (
    <div className={d.chat} role="img" aria-label="A Loop in Kivo: a question, Tilde typing, her answer, a reaction and a pinned decision">
      <div className={d.chatHead}>
        <span className={d.loopIcon}>A</span>
        <div className={d.chatTitle}>
          <b>North campus</b>
          <span>{v.typingTitle ? "Tilde is typing…" : "12 members · 4 here now"}</span>
        </div>
        <Stack who={["tilde", "oskar", "brenna"]} size={24} />
      </div>
      <div className={d.tableSlot}>
        {v.strip && (
          <div className={`${d.tableStrip} ${s.pop}`}>
            <PinIcon />
            <b>On the table</b>
            <span>Term 2 timetable — sign-off Monday</span>
          </div>
        )}
      </div>
      <div className={d.msgs} data-clearing={v.clearing ? "" : undefined}>
        {v.question && (
          <DemoRow who="you" seen={v.seen ? "Seen by 3" : undefined}>
            Is the Term 2 timetable final?
          </DemoRow>
        )}
        {v.typingBubble && (
          <div className={`${d.row} ${s.pop}`}>
            <DemoAvatar who="tilde" />
            <div className={`${d.bub} ${d.typing}`} style={PEOPLE.tilde.style}>
              <i />
              <i />
              <i />
            </div>
          </div>
        )}
        {v.answer && (
          <DemoRow who="tilde" reaction={v.reaction ? "👏 1" : undefined}>
            Final! Sharing it before Monday.
          </DemoRow>
        )}
        {v.oskar && <DemoRow who="oskar">Putting it on the table so nobody misses it.</DemoRow>}
      </div>
    </div>
  );
}
