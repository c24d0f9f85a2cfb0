// A stand-in for the backend behind the data hooks (a module of data/): a test
// mocks that module with `query` and `mutation` fakes, sets answers by call name
// and reads back what was asked and sent:
//
//   const backend = fakeBackend();
//   vi.mock("@/data/companies", () => ({ useMembers: backend.query("companies:members"), useSetRole: backend.mutation("companies:setRole") }));

/** Arguments under which a data hook skips its query: no company, signed out, no code. */
const skips = (arg: unknown) => arg === null || arg === false || arg === "" || arg === "skip";

export function fakeBackend() {
  const answers = new Map<string, unknown>();
  const asked: string[] = [];
  const calls: [string, unknown][] = [];
  let failure: unknown = null;
  let result: (name: string, args: unknown) => unknown = () => null;

  return {
    /** The live answer per call name; a missing one reads as still loading. */
    answers,
    /** Every query asked (not skipped), in order. */
    asked,
    /** Every mutation sent, with its arguments. */
    calls,
    /** Makes the following mutations fail with `error`; null lets them succeed again. */
    failWith(error: unknown) {
      failure = error;
    },
    /** What the following mutations resolve to. */
    resolveWith(fn: (name: string, args: unknown) => unknown) {
      result = fn;
    },
    reset() {
      answers.clear();
      asked.length = 0;
      calls.length = 0;
      failure = null;
      result = () => null;
    },
    /** A query hook answering `name`, skipped for the arguments above. */
    query(name: string) {
      return (arg?: unknown) => {
        if (skips(arg)) return undefined;
        asked.push(name);
        return answers.get(name);
      };
    },
    /** A mutation hook that records its calls under `name`; like the real one, the same function on every render. */
    mutation(name: string) {
      const send = async (args: unknown) => {
        calls.push([name, args]);
        if (failure !== null) throw failure;
        return result(name, args);
      };
      return () => send;
    },
  };
}
