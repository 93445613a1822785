// Build constants that the web sources read; the benchmarks set them before importing.
declare const __API_BASE_URL__: string;
declare const __AGENT_WS_BASE_URL__: string;
declare const __FIXED_CLIENT_TOKEN__: string;
