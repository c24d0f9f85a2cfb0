"use client";

import { playNotify, playSound } from "@/frame/sound";
import { DEFAULT_PREFERENCES } from "@/convex/shared/preferences";
import { NOTIFY_SOUNDS, NOTIFY_SOUND_INFO, notifySoundOf, type NotifySound } from "./choices";
import { LookHead } from "./LookHead";
import type { ChoiceSectionProps } from "./AppearanceSection";
import { useTransient } from "./useStatus";
import { PlayIcon } from "./icons";
import { RadioOption } from "./RadioOption";

const PREVIEW_MS = 1400;

function Wave({ sound }: { sound: NotifySound }) {
  return (
    <span className={sound === "off" ? "sound-wave flat" : "sound-wave"} aria-hidden="true">
      {NOTIFY_SOUND_INFO[sound].bars.map((height, i) => (
        <i key={i} className={`w${i + 1}`} style={{ height }} />
      ))}
    </span>
  );
}

/** The notification sound, tap sounds and the reminder alarm. */
export function SoundsSection({ profile, save }: ChoiceSectionProps) {
  const current = notifySoundOf(profile?.notifySound);
  const taps = profile?.tapSound ?? DEFAULT_PREFERENCES.tapSound;
  const [playing, setPlaying] = useTransient<NotifySound>(PREVIEW_MS);
  const choose = (sound: NotifySound) => {
    if (sound !== "off") {
      void playNotify(sound);
      setPlaying(sound);
    }
    if (sound !== current) save({ notifySound: sound }, "Couldn't change the sound.");
  };
  return (
    <>
      <div className="settings-card">
        <LookHead title="Notification sound" value={NOTIFY_SOUND_INFO[current].label} />
        <p>Plays when a message arrives somewhere you aren&apos;t looking, and when a reminder comes due. Tap one to hear it.</p>
        <div className="sound-options" role="radiogroup" aria-label="Notification sound">
          {NOTIFY_SOUNDS.map((sound) => (
            <RadioOption key={sound} on={sound === current} className="sound-opt" extra={sound === playing ? "playing" : undefined} onChoose={() => choose(sound)}>
              <Wave sound={sound} />
              <span>{NOTIFY_SOUND_INFO[sound].label}</span>
            </RadioOption>
          ))}
        </div>
      </div>
      <div className="settings-card">
        <LookHead title="Tap sound">
          <button
            type="button"
            role="switch"
            aria-checked={taps}
            aria-label="Tap sound"
            className={taps ? "kivo-switch on" : "kivo-switch"}
            onClick={() => save({ tapSound: !taps }, "Couldn't change that.")}
          />
        </LookHead>
        <p>A soft drip when you tap buttons, tabs and links — quiet enough to feel, not to notice.</p>
      </div>
      <div className="settings-card">
        <LookHead title="Reminder alarm">
          <button type="button" className="alarm-preview" onClick={() => void playSound("reminder-alarm")}>
            <PlayIcon /> Preview
          </button>
        </LookHead>
        <p>
          In the phone app, a reminder rings like an alarm: this tone repeats until you open it, finish it or snooze it — even when your phone is
          on silent.
        </p>
      </div>
    </>
  );
}
