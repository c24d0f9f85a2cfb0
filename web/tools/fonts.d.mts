export declare const FONT_FILES: [string, string][];
export declare function copyFonts(): void;
