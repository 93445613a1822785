// Build constants that the web sources read; the benchmarks set them before importing.
declare const __API_BASE_URL__: string;
