// The hero chat's script: which parts show at each step of its 11-step loop.

export const STEP_MS = 1150;
export const STEPS = 11;

export const nextStep = (step: number) => (step + 1) % STEPS;

export type ChatView = {
  clearing: boolean;
  typingTitle: boolean;
  question: boolean;
  typingBubble: boolean;
  answer: boolean;
  reaction: boolean;
  oskar: boolean;
  strip: boolean;
  seen: boolean;
};

/** What the chat shows at `step` (0 and 10 clear the list: 0 empty, 10 all of step 9 fading). */
export function chatView(step: number): ChatView {
  const clearing = step === 0 || step === 10;
  const shown = step === 10 ? 9 : step;
  return {
    clearing,
    typingTitle: step === 2,
    question: shown >= 1,
    typingBubble: shown === 2,
    answer: shown >= 3,
    reaction: shown >= 4,
    oskar: shown >= 5,
    strip: shown >= 5 && !clearing,
    seen: shown >= 6,
  };
}
