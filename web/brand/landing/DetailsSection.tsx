import { CatchUpCard } from "../demos/cards/CatchUpCard";
import { NudgeCard } from "../demos/cards/NudgeCard";
import { ReactCard } from "../demos/cards/ReactCard";
import { SeenCard } from "../demos/cards/SeenCard";
import { ShapeCard } from "../demos/cards/ShapeCard";
import { TableCard } from "../demos/cards/TableCard";
import { ThreadCard } from "../demos/cards/ThreadCard";
import c from "./sections.module.css";
import { BentoCard, SectionHead } from "./Sections";

type Card = { span: 2 | 3 | 4; index: number; title: string; text: string; Demo: () => React.JSX.Element };

const CARDS: Card[] = [
  { span: 4, index: 0, title: "Catch up in one tap", text: "Back from a meeting? Kivo shows what changed while you were away — and takes you straight to it.", Demo: CatchUpCard },
  { span: 2, index: 1, title: "Decisions stay on the table", text: "Pin what needs an answer to the top of a Loop until someone marks it done.", Demo: TableCard },
  { span: 2, index: 0, title: "Notes that nudge you", text: "Save any message or link with your own remark, and get a nudge when it's time to come back to it.", Demo: NudgeCard },
  { span: 2, index: 1, title: "Reactions that land", text: "One reaction each. When someone reacts to your message, it celebrates on your screen.", Demo: ReactCard },
  { span: 2, index: 2, title: "Know it was seen", text: "See who has read a message, and exactly when.", Demo: SeenCard },
  { span: 3, index: 0, title: "Threads, not floods", text: "Side conversations open beside the chat, so the Loop stays readable.", Demo: ThreadCard },
  {
    span: 3,
    index: 1,
    title: "Make it yours",
    text: "Choose how messages look — Kivo, Leaf, Pebble, Tab, Ticket or Spine — and a text size that suits you.",
    Demo: ShapeCard,
  },
];

export function DetailsSection() {
  return (
    <section id="details" className={c.section}>
      <SectionHead kicker="03 · Details" before="The small things that keep a team " em="in step" sub="Go on — every card below works. Tap around." />
      <div className={c.bento}>
        {CARDS.map(({ Demo, ...card }) => (
          <BentoCard key={card.title} {...card}>
            <Demo />
          </BentoCard>
        ))}
      </div>
    </section>
  );
}
