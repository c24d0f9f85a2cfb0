"use client";

import { useState } from "react";
import { DemoAvatar } from "../ChatPieces";
import { AWAY_CHIPS, PEOPLE, type Who } from "../people";
import c from "./cards.module.css";
import d from "../demos.module.css";
import { countLabel } from "@/frame/words";
import { startCounts } from "./cardLogic";

const FEED: { who: Who; text: string; pill?: string; hint?: boolean }[] = [
  { who: "tilde", text: "The Friday plan is in the shared drive." },
  { who: "you", text: "Timetable approved.", pill: "🎉 👏" },
  { who: "oskar", text: "↳ Room 4 is free on Thursday.", hint: true },
];

/** "Catch up in one tap": chips count down what changed and light up where it happened. */
export function CatchUpCard() {
  const [counts, setCounts] = useState(startCounts);
  const [glow, setGlow] = useState<{ row: number; key: number } | null>(null);
  const clear = counts.every((n) => n === 0);

  const press = (i: number) => {
    setCounts((cs) => cs.map((n, j) => (j === i ? n - 1 : n)));
    setGlow((g) => ({ row: i, key: (g?.key ?? 0) + 1 }));
  };
  const restart = () => {
    setCounts(startCounts());
    setGlow(null);
  };

  return (
    <div className={c.away}>
      <div className={c.awayStrip} data-clear={clear ? "" : undefined}>
        {clear ? (
          <>
            <b>You’re all caught up.</b>
            <button type="button" className={c.awayChip} onClick={restart}>
              Start again
            </button>
          </>
        ) : (
          <>
            <b>While you were away</b>
            {AWAY_CHIPS.map(([one, many], i) =>
              counts[i] > 0 ? (
                <button key={one} type="button" className={c.awayChip} onClick={() => press(i)}>
                  {countLabel(counts[i], one, many)}
                </button>
              ) : null,
            )}
          </>
        )}
      </div>
      <div className={c.awayFeed}>
        {FEED.map((item, i) => {
          const lit = glow?.row === i;
          return (
            <div key={i} className={item.who === "you" ? `${d.row} ${d.mine}` : d.row}>
              {item.who !== "you" && <DemoAvatar who={item.who} size={24} />}
              <div
                key={lit ? glow.key : "still"}
                className={[d.bub, item.hint ? c.threadHint : "", lit ? c.glow : ""].join(" ")}
                style={PEOPLE[item.who].style}
                data-glow={lit ? "" : undefined}
              >
                {item.text}
                {item.pill && <span className={d.reactPill}>{item.pill}</span>}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
