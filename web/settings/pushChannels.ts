// One notification channel per notification sound, in the sounds' order.
import { NOTIFY_SOUNDS, NOTIFY_SOUND_INFO } from "./choices";

export type PushChannel = {
  id: string;
  name: string;
  description: string;
  importance: 2 | 5;
  visibility: 1;
  sound?: string;
  vibration: boolean;
  lights: boolean;
  lightColor: string;
};

export const PUSH_CHANNELS: PushChannel[] = NOTIFY_SOUNDS.map((sound) => ({
  id: `messages-${sound}`,
  name: `Messages · ${NOTIFY_SOUND_INFO[sound].label}`,
  description: "New messages in your conversations",
  importance: sound === "off" ? 2 : 5,
  visibility: 1,
  ...(sound === "off" ? {} : { sound: `${sound}.mp3` }),
  vibration: sound !== "off",
  lights: true,
  lightColor: "#1F6BFF",
}));
