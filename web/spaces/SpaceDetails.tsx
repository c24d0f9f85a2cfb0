"use client";

import Link from "next/link";
import { Avatar } from "@/frame/Avatar";
import { spaceHue } from "@/frame/hue";
import { useBack } from "@/frame/navigation";
import { spaceHref } from "@/frame/routes";
import { whenShort } from "@/frame/time";
import { useNow } from "@/frame/useNow";
import { useNotesInSpace } from "@/data/notes";
import { useSpaceInfo, type SpaceInfo, type SpaceMember } from "@/data/spaces";
import { firstName } from "@/frame/words";
import { isHere, KIND_TEXT, otherOf, sinceDate } from "./details";
import { AboutCard, PeopleCard, PrivacyCard, SavedCard } from "./InfoCards";
import { Glyph } from "./icons";
import "./info.css";

const ORIGINS = new Set(["duet", "loop", "commons", "notes", "reminders"]);

/** Where the back link and the call to action lead: the conversation, keeping a known origin. */
export function conversationHref(spaceId: string, from: string | null): string {
  return spaceHref(spaceId, undefined, from !== null && ORIGINS.has(from) ? from : undefined);
}

function Header({ title, href }: { title: string; href: string }) {
  const back = useBack();
  return (
    <header className="convo-hd">
      <Link href={href} className="tool" aria-label="Back to the conversation" onClick={back}>
        <Glyph name="back" size={20} />
      </Link>
      <b className="text-[17px]">{title}</b>
    </header>
  );
}

/** One space's details: who is in it and here now, what was saved from it, and its privacy. */
export function SpaceDetails({ spaceId, from }: { spaceId: string; from: string | null }) {
  const info = useSpaceInfo(spaceId);
  const notes = useNotesInSpace(spaceId);
  const now = useNow(true, 30_000);
  const href = conversationHref(spaceId, from);
  const frame = `convo info ${spaceHue(spaceId)} flex min-w-0 flex-1 flex-col`;

  if (!info) {
    return (
      <main data-page="info" className={frame}>
        <div className="aurora" />
        <Header title="Details" href={href} />
        <div className="grid flex-1 place-items-center p-6">
          {info === null ? (
            <p className="text-[var(--muted)]">This conversation isn&apos;t available.</p>
          ) : (
            <span className="h-40 w-full max-w-[560px] animate-pulse rounded-[24px] bg-[var(--line)]" />
          )}
        </div>
      </main>
    );
  }

  const text = KIND_TEXT[info.kind];
  const other = otherOf(info);
  const here = (m: SpaceMember) => isHere(m, now, info.presenceWindowMs);
  return (
    <main data-page="info" className={frame}>
      <div className="aurora" />
      <Header title={text.title} href={href} />
      <div className="scroll-thin flex-1 overflow-y-auto px-[var(--rail)] pb-10">
        <div className="info-wrap">
          <Hero info={info} other={other} here={here} href={href} />
          <Stats info={info} other={other} here={here} now={now} notes={notes?.length} />
          <AboutCard info={info} />
          <PeopleCard info={info} here={here} now={now} />
          <SavedCard notes={notes} />
          <PrivacyCard kind={info.kind} other={other} />
        </div>
      </div>
    </main>
  );
}

type PartProps = { info: SpaceInfo; other: SpaceMember | null; here: (m: SpaceMember) => boolean };

function Hero({ info, other, here, href }: PartProps & { href: string }) {
  const back = useBack();
  const line = other ? other.dept : info.purpose;
  return (
    <section className="info-hero">
      {other ? (
        <span className="relative mx-auto inline-block">
          <Avatar name={other.name} color={other.avatarColor} photo={other.photo} size="96px" fontSize="32px" />
          {here(other) && <span className="presence-dot info-presence" aria-label="Here now" />}
        </span>
      ) : (
        <span className="space-tile info-tile mx-auto">{info.mark}</span>
      )}
      <h1>{info.name}</h1>
      <div className="flex justify-center gap-1.5">
        <span className="info-kind">{KIND_TEXT[info.kind].label}</span>
        <span className="info-lock">
          <Glyph name="lock" size={11} stroke={2.4} /> Encrypted
        </span>
      </div>
      {line && <p className="info-purpose">{line}</p>}
      <Link href={href} className="info-cta" onClick={back}>
        <Glyph name="bubble" size={17} />
        {other ? `Message ${firstName(other.name)}` : "Open conversation"}
      </Link>
    </section>
  );
}

function Figure({ value, caption }: { value: string | number; caption: string }) {
  return (
    <div>
      <b>{value}</b>
      <small>{caption}</small>
    </div>
  );
}

function Stats({ info, other, here, now, notes }: PartProps & { now: number; notes: number | undefined }) {
  const count = info.members.length;
  const hereCount = info.members.filter(here).length;
  return (
    <section className="info-stats">
      {other ? (
        here(other) ? (
          <Figure value="Here now" caption="In Kivo" />
        ) : (
          <Figure value={other.lastSeenAt === null ? "Away" : whenShort(other.lastSeenAt, now)} caption="Last seen" />
        )
      ) : (
        <>
          <Figure value={count} caption={count === 1 ? "person" : "people"} />
          <Figure value={hereCount} caption="here now" />
        </>
      )}
      <Figure value={notes ?? "–"} caption={notes === 1 ? "note saved" : "notes saved"} />
      <Figure value={sinceDate(info.createdAt)} caption="since" />
    </section>
  );
}
