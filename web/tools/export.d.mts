export declare function newestSource(dir: string): { path: string; mtimeMs: number } | null;
export declare function exportInputs(webDir: string, env: Record<string, string | undefined>): { settings: Record<string, string | undefined>; lock: string };
export declare function staleReason(webDir: string, distDir: string, env: Record<string, string | undefined>): string | null;
export declare function recordBuild(webDir: string, distDir: string, env: Record<string, string | undefined>, builtFrom: number): void;
